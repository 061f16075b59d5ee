// What `cmake --install` puts in place for starting the widget with the session, staged under
// DESTDIR: an autostart entry that desktop-file-validate accepts, and a systemd unit whose
// Documentation= names an installed file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

// Searches the tree by file name because the folder under root depends on the install prefix and
// on the install rules. The first match is returned, and nullopt if there is none.
std::optional<fs::path> findInstalled(const fs::path& root, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename() == name) return entry.path();
    }
    return std::nullopt;
}

TEST(Packaging, TheAutostartEntryIsValidAndTheUnitsDocumentationIsInstalled) {
    testing::TemporaryDirectory stage;
    testing::ChildProcessRequest install;
    install.executable = ORVEL_CMAKE_COMMAND;
    install.arguments = {"--install", ORVEL_BINARY_DIR};
    // CMake puts DESTDIR in front of absolute install paths, so the files land under the temporary
    // stage.
    install.environment = {{"DESTDIR", stage.path().string()}};
    auto installed = testing::runChildProcess(install);
    ASSERT_EQ(installed.exitStatus, 0) << installed.standardOutput << installed.standardError;

    std::optional<fs::path> entry = findInstalled(stage.path(), "orvel-widgets.desktop");
    ASSERT_TRUE(entry);
    auto validation = testing::runChildProcess("/usr/bin/desktop-file-validate", {entry->string()});
    EXPECT_EQ(validation.exitStatus, 0) << "desktop-file-validate (desktop-file-utils): " << validation.standardOutput
                                        << validation.standardError;
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(validation.standardOutput, "");

    std::optional<fs::path> unit = findInstalled(stage.path(), "orvel-widgets.service");
    ASSERT_TRUE(unit);
    std::ifstream stream(*unit);
    std::string documentation;
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with("Documentation=file://")) documentation = line.substr(std::string("Documentation=file://").size());
    }
    ASSERT_FALSE(documentation.empty());
    // relative_path() drops the leading slash. Joining a path with an absolute one discards the
    // left side, so without it the check would look in the real file system instead of the stage.
    EXPECT_TRUE(fs::is_regular_file(stage.path() / fs::path(documentation).relative_path())) << documentation;
    // The documentation file must have a docs folder beside it that holds host-contract.md.
    EXPECT_TRUE(fs::is_regular_file(fs::path(stage.path() / fs::path(documentation).relative_path()).parent_path() / "docs" /
                                    "host-contract.md"));
}

}  // namespace
}  // namespace orvel
