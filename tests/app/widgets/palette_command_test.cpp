/*
 * Runs the palette command of the widget executable on small inputs and compares its exit status
 * and exact output. Input that can be read always succeeds here, with a palette or with null,
 * while a bad path or a wrong number of arguments exits with 2 and explains itself on standard
 * error. Input files are written to a temporary directory before the child starts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/png_writer.h"
#include "support/temporary_directory.h"

namespace orvel {
namespace {

std::filesystem::path writeFile(const testing::TemporaryDirectory& directory, const std::string& name,
                                const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = directory.path() / name;
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are in
    // the file before a child opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A picture of one colour gives that colour as both primary and secondary. The comparison is byte
// for byte, final newline included.
const std::string redPalette =
    R"({"primary":{"red":1,"green":0,"blue":0},"secondary":{"red":1,"green":0,"blue":0}})"
    "\n";

TEST(PaletteCommand, PrintsThePaletteOfAFileOrOfStandardInput) {
    testing::TemporaryDirectory directory;
    const std::vector<std::uint8_t> red = testing::encodePng(testing::TestImage(32, 32, {255, 0, 0}));
    const auto fromFile = testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, {"palette", writeFile(directory, "red.png", red).string()});
    EXPECT_EQ(fromFile.exitStatus, 0) << fromFile.standardError;
    EXPECT_EQ(fromFile.standardOutput, redPalette);

    // The path "-" selects standard input. Building the string from iterators keeps the zero bytes
    // of a PNG, at which a C string would end.
    const auto fromInput = testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, {"palette", "-"}, std::string(red.begin(), red.end()));
    EXPECT_EQ(fromInput.exitStatus, 0) << fromInput.standardError;
    EXPECT_EQ(fromInput.standardOutput, redPalette);
}

TEST(PaletteCommand, BytesWithoutAPalettePrintNullAndSucceed) {
    testing::TemporaryDirectory directory;
    for (const std::string contents : {"not an image", ""}) {
        // Both rounds use the same name; opening the stream truncates what the first one wrote.
        const auto path = writeFile(directory, "file", std::vector<std::uint8_t>(contents.begin(), contents.end()));
        const auto result = testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, {"palette", path.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput, "null\n");
    }
}

TEST(PaletteCommand, AFileThatCannotBeReadIsAUsageError) {
    testing::TemporaryDirectory directory;
    const struct {
        std::vector<std::string> arguments;
        const char* expectedInMessage;
    } cases[] = {
        {{"palette", (directory.path() / "missing.png").string()}, "missing.png"},
        {{"palette", directory.path().string()}, "cannot read"},
        {{"palette"}, "usage"},
        {{"palette", "a", "b"}, "usage"},
    };
    for (const auto& testCase : cases) {
        const auto result = testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, testCase.arguments);
        EXPECT_EQ(result.exitStatus, 2) << testCase.expectedInMessage;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_NE(result.standardError.find(testCase.expectedInMessage), std::string::npos) << result.standardError;
    }
}

}  // namespace
}  // namespace orvel
