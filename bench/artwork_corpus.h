#pragma once
// The artwork corpus the palette benchmarks read (bench/make_artwork_corpus.py): its folder from
// `--corpus DIR`, then $ORVEL_ARTWORK_CORPUS, then bench/corpus next to this file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvel::bench {

struct ArtworkCorpusArguments {
    std::filesystem::path directory;
    std::vector<char*> benchmarkArguments;  // the rest, for the benchmark library
};

// Nothing, after a message naming `program`, when the folder is not there.
inline std::optional<ArtworkCorpusArguments> artworkCorpusArguments(int argc, char** argv, const char* program) {
    ArtworkCorpusArguments arguments{std::filesystem::path(__FILE__).parent_path() / "corpus", {}};
    if (const char* fromEnvironment = std::getenv("ORVEL_ARTWORK_CORPUS")) arguments.directory = fromEnvironment;
    for (int index = 0; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--corpus" && index + 1 < argc) {
            arguments.directory = argv[++index];
        } else {
            arguments.benchmarkArguments.push_back(argv[index]);
        }
    }
    std::error_code error;
    if (!std::filesystem::is_directory(arguments.directory, error)) {
        std::fprintf(stderr, "%s: no corpus at %s (run bench/make_artwork_corpus.py)\n", program, arguments.directory.c_str());
        return std::nullopt;
    }
    return arguments;
}

// The corpus's JPEG files, in name order.
inline std::vector<std::filesystem::path> artworkCorpusFiles(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() == ".jpg") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace orvel::bench
