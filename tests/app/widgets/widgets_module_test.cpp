/*
 * Checks that the widget executable loads its drawing and window commands from shared objects in
 * the bundle's Contents/PlugIns folder. A missing or broken module must fail its own commands
 * without affecting the others, and an installed tree must use its own modules. The exit status
 * tells the outcomes apart: 0 for success, 1 for a module that cannot be loaded, 2 for an unknown
 * family. Copied and installed bundles are started through bin/orvel-widgets, so the executable
 * has to find its modules from its real place and not from the path it was called by.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temporary_directory.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

// The executable lies in Contents/MacOS inside the bundle, hence three steps up.
fs::path buildTreeBundle() { return fs::path(ORVEL_WIDGETS_EXECUTABLE).parent_path().parent_path().parent_path(); }

// Counts newline characters, so a result of 1 also means that the single line was terminated.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class WidgetsModules : public ::testing::Test {
protected:
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    testing::TemporaryDirectory directory;

    // A copy of the build tree's bundle, started through a link in another folder, as bin/ does.
    fs::path copyBundle() {
        auto bundle = directory.path() / "copy" / "OrvelWidgets.appex";
        fs::create_directories(bundle.parent_path());
        // Without an overwrite option this throws on files that already exist, so a test calls
        // copyBundle() once.
        fs::copy(buildTreeBundle(), bundle, fs::copy_options::recursive);
        fs::create_directories(directory.path() / "bin");
        fs::create_symlink(bundle / "Contents" / "MacOS" / "orvel-widgets", link());
        return bundle;
    }
    fs::path link() const { return directory.path() / "bin" / "orvel-widgets"; }
    std::vector<std::string> renderArguments() const {
        return {"render", "--family", "systemSmall", "--placeholder", "--output", (directory.path() / "small.json").string()};
    }
};

// With removed there is no file at the module's path; with notAnObject a file is there, but it
// stops after six bytes and cannot be loaded.
enum class ModuleDamage { removed, notAnObject };

// moduleFile is the name under PlugIns, moduleName the word the error message uses for it.
struct MissingModuleCase {
    const char* label;
    const char* moduleFile;
    const char* moduleName;
    ModuleDamage damage;
    std::vector<std::string> arguments;
};

TEST_F(WidgetsModules, ACommandWhoseModuleCannotBeLoadedSaysSoAndTheOtherCommandsStillRun) {
    const std::vector<MissingModuleCase> cases = {
        {"render, module removed", "orvel-widgets-drawing.so", "drawing", ModuleDamage::removed,
         {"render", "--family", "systemSmall", "--placeholder", "--output", (directory.path() / "x.json").string()}},
        {"tap, module half written", "orvel-widgets-drawing.so", "drawing", ModuleDamage::notAnObject,
         {"tap", "--family", "systemSmall", "--placeholder", "--at", "10,10"}},
        {"run, module removed", "orvel-widgets-window.so", "window", ModuleDamage::removed, {"run"}},
    };
    // All cases share this one copy, so each has to put its module back before the next begins.
    auto bundle = copyBundle();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto module = bundle / "Contents" / "PlugIns" / testCase.moduleFile;
        auto saved = directory.path() / "saved.so";
        // saved.so is left over from the previous case, so overwriting must be allowed from the
        // second case on.
        fs::copy_file(module, saved, fs::copy_options::overwrite_existing);
        fs::remove(module);
        // The literal is split after \x7f because a hex escape takes every hex digit that follows,
        // and the E of ELF would be read as one.
        if (testCase.damage == ModuleDamage::notAnObject) std::ofstream(module, std::ios::binary) << "\x7f" "ELF\x02\x01";

        auto result = testing::runChildProcess(link(), testCase.arguments);
        EXPECT_EQ(result.exitStatus, 1) << result.standardError;
        // The message must name the module's path inside the bundle, not one beside the link. The
        // reason after the last colon is left open; rfind(expected, 0) == 0 tests only the start
        // of the text.
        std::string expected = std::string("orvel-widgets: the ") + testCase.moduleName + " module is not installed: " +
                               module.string() + ": ";
        EXPECT_EQ(result.standardError.rfind(expected, 0), 0u) << result.standardError;
        EXPECT_EQ(lineCount(result.standardError), 1u) << result.standardError;
        EXPECT_TRUE(result.standardOutput.empty()) << result.standardOutput;

        // Runs while the module is still damaged: a command that does not need it must not notice.
        auto core = testing::runChildProcess(link(), {"placeholder", "--family", "systemMedium"});
        EXPECT_EQ(core.exitStatus, 0) << core.standardError;
        EXPECT_FALSE(core.standardOutput.empty());

        // copy_file() throws when the target exists, so the half-written file has to go first.
        // After a removed case there is nothing to delete, which is no error.
        fs::remove(module);
        fs::copy_file(saved, module);
    }
    // The build tree's modules stayed in place throughout: each failure above came from the copy.
    // Restored, the copy loads its own modules again.
    auto render = testing::runChildProcess(link(), renderArguments());
    EXPECT_EQ(render.exitStatus, 0) << render.standardError;
    EXPECT_TRUE(fs::is_regular_file(directory.path() / "small.json"));
}

// A module links the same static libraries as the executable; the process-wide state they keep
// (here the program's name, set by the executable before it loads the module) must be one.
TEST_F(WidgetsModules, ModuleCommandsShareTheExecutablesProcessState) {
    // An unknown family makes each command fail with a message that starts with the program's
    // name. If a module kept its own copy of that state, the name set by the executable would not
    // appear there.
    const std::vector<std::vector<std::string>> cases = {
        {"render", "--family", "systemHuge", "--output", (directory.path() / "x.png").string()},
        {"tap", "--family", "systemHuge", "--at", "1,1"},
        {"run", "--family", "systemHuge"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        auto result = testing::runChildProcess(ORVEL_WIDGETS_EXECUTABLE, arguments);
        // Status 2 also shows that the module was loaded, since a load failure ends with 1.
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardError.rfind("orvel-widgets: unknown family \"systemHuge\"", 0), 0u) << result.standardError;
    }
}

TEST_F(WidgetsModules, InstallPutsTheModulesInTheInstalledBundleAndTheInstalledCommandsUseThem) {
    auto prefix = directory.path() / "prefix";
    auto install = testing::runChildProcess(ORVEL_CMAKE_COMMAND, {"--install", ORVEL_BINARY_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.exitStatus, 0) << install.standardOutput << install.standardError;

    auto plugIns = prefix / "lib" / "orvel" / "OrvelWidgets.appex" / "Contents" / "PlugIns";
    EXPECT_TRUE(fs::is_regular_file(plugIns / "orvel-widgets-drawing.so"));
    EXPECT_TRUE(fs::is_regular_file(plugIns / "orvel-widgets-window.so"));

    // The installed link in bin, so these runs also depend on finding the bundle through it.
    auto installed = prefix / "bin" / "orvel-widgets";
    auto output = directory.path() / "small.png";
    auto render = testing::runChildProcess(installed, {"render", "--family", "systemSmall", "--placeholder", "--output", output.string()});
    EXPECT_EQ(render.exitStatus, 0) << render.standardError;
    EXPECT_TRUE(fs::is_regular_file(output));
    auto tap = testing::runChildProcess(installed, {"tap", "--family", "systemSmall", "--placeholder", "--at", "85,85"});
    EXPECT_EQ(tap.exitStatus, 0) << tap.standardError;
    EXPECT_EQ(tap.standardOutput.rfind("{\"intent\":", 0), 0u) << tap.standardOutput;

    // The installed modules come from the installed bundle, not from the build tree.
    fs::remove(plugIns / "orvel-widgets-drawing.so");
    // The same arguments succeeded above, so only the deleted module can explain the failure.
    // Falling back to the build tree's module would end with 0.
    auto missing = testing::runChildProcess(installed, {"tap", "--family", "systemSmall", "--placeholder", "--at", "85,85"});
    EXPECT_EQ(missing.exitStatus, 1) << missing.standardError;
}

}  // namespace
}  // namespace orvel
