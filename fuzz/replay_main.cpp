// Runs a fuzzer's body over every file in the folders it is given, in name order, so that the
// inputs kept in fuzz/corpus are a test in every build, not only under libFuzzer. A finding
// aborts inside the body, as it does while fuzzing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// libFuzzer's own default for the longest input; nothing kept in a corpus is near it.
constexpr std::uintmax_t largestInput = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int argument = 1; argument < argc; ++argument) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argv[argument], error)) {
            if (entry.is_regular_file(error)) files.push_back(entry.path());
        }
        if (error) {
            std::fprintf(stderr, "%s: cannot read the folder \"%s\": %s\n", argv[0], argv[argument], error.message().c_str());
            return 1;
        }
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            if (std::filesystem::file_size(file, error) > largestInput || error) {
                std::fprintf(stderr, "%s: \"%s\" is larger than %ju bytes or unreadable\n", argv[0], file.c_str(), largestInput);
                return 1;
            }
            std::ifstream stream(file, std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), {}};
            if (!stream.eof() && stream.fail()) {
                std::fprintf(stderr, "%s: cannot read \"%s\"\n", argv[0], file.c_str());
                return 1;
            }
            std::printf("%s\n", file.c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
