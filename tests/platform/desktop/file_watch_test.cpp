/*
 * Runs FileWatch against real files in a temporary folder and counts its callbacks in a plain int.
 * Each test builds a watch with a 50 ms delay, changes something on disk, runs the default GLib
 * main context for a few delays and then compares the count. The disk changes themselves happen
 * while no loop is running, so several of them can be pending when the loop starts.
 */
#include "platform/desktop/file_watch.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "platform/container/shared_container.h"
#include "platform/system/atomic_file.h"
#include "platform/system/bytes.h"
#include "support/temporary_directory.h"

namespace orvel::platform {
namespace {

using namespace std::chrono_literals;

// Runs the default main context for `duration`, as the widget host's loop would.
void runLoop(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        // FALSE makes the iteration return at once when nothing is ready. A blocking call could
        // sleep past the end time, since a test that expects no change may have no event to wake
        // it.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

// The temporary stream is closed at the end of the statement, so the text is on its way to the
// file before the caller goes on. A missing file is created.
void append(const std::filesystem::path& file, std::string_view text) { std::ofstream(file, std::ios::app) << text; }

// Member order matters: the paths are built from the directory, and the watch, declared last, is
// destroyed first, while the counter and the folder still exist. The callback holds this, so the
// object must stay where it was built.
struct WatchedFolder {
    testing::TemporaryDirectory directory;
    std::filesystem::path watched = directory.path() / "watched.json";
    std::filesystem::path other = directory.path() / "other.txt";
    int changes = 0;
    std::unique_ptr<FileWatch> watch;

    explicit WatchedFolder(std::vector<std::filesystem::path> files = {}) {
        if (files.empty()) files = {watched};
        watch = std::make_unique<FileWatch>(files, 50ms, [this] { ++changes; });
    }
};

TEST(FileWatch, CountsNewContentOnly) {
    struct Case {
        const char* name;
        bool fileExistsFirst;
        std::function<void(WatchedFolder&)> act;
        int expectedChanges;
    };
    const Case cases[] = {
        {"a write to the file", true, [](WatchedFolder& f) { append(f.watched, "more"); }, 1},
        {"an atomic replacement", true,
         [](WatchedFolder& f) { ASSERT_TRUE(writeFileAtomically(f.watched, bytesFromText("{}"))); }, 1},
        {"a file written where there was none", false, [](WatchedFolder& f) { append(f.watched, "new"); }, 1},
        {"many writes in a burst come as one", true,
         [](WatchedFolder& f) {
             // Twenty appends and the replacement below make 21 changes before the loop runs, and
             // one callback is expected for all of them.
             for (int index = 0; index < 20; ++index) append(f.watched, "x");
             ASSERT_TRUE(writeFileAtomically(f.watched, bytesFromText("{}")));
         },
         1},
        {"another file in the folder", true, [](WatchedFolder& f) { append(f.other, "noise"); }, 0},
        {"an attribute change", true, [](WatchedFolder& f) { chmod(f.watched.c_str(), 0644); }, 0},
        {"an empty file created", false, [](WatchedFolder& f) { std::ofstream{f.watched}; }, 0},
        {"a deletion", true, [](WatchedFolder& f) { std::filesystem::remove(f.watched); }, 0},
        {"a read", true, [](WatchedFolder& f) { ASSERT_TRUE(readWholeFile(f.watched)); }, 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        WatchedFolder folder;
        // The constructor's watch is already in place here, but it is replaced before any loop
        // runs, so this first content is expected to stay out of the count.
        if (item.fileExistsFirst) append(folder.watched, "first");
        // Watch again now that the file is there, as a widget started after the host would.
        folder.watch = std::make_unique<FileWatch>(std::vector{folder.watched}, 50ms, [&folder] { ++folder.changes; });
        item.act(folder);
        // Five delays long, so that a surplus second callback would also show up in the exact
        // comparison.
        runLoop(250ms);
        EXPECT_EQ(folder.changes, item.expectedChanges);
    }
}

TEST(FileWatch, KeepsWatchingAFileAfterItWasReplaced) {
    WatchedFolder folder;
    for (int round = 1; round <= 3; ++round) {
        // Round 1 creates the file and rounds 2 and 3 replace it, so a watch that followed the
        // first file instead of its name would stop counting after round 1.
        ASSERT_TRUE(writeFileAtomically(folder.watched, bytesFromText("round " + std::to_string(round))));
        runLoop(150ms);
        EXPECT_EQ(folder.changes, round);
    }
    // After a deletion and a new file the writes still count.
    std::filesystem::remove(folder.watched);
    append(folder.watched, "again");
    runLoop(150ms);
    append(folder.watched, " and more");
    runLoop(150ms);
    // The rounds above gave 3. The two appends add one or two, depending on how the loop groups
    // the events; a deletion counted separately as well would make 6 and fail.
    EXPECT_GE(folder.changes, 4);
    EXPECT_LE(folder.changes, 5);
}

TEST(FileWatch, WaitsForAFolderThatDoesNotExistYet) {
    testing::TemporaryDirectory directory;
    std::filesystem::path container = directory.path() / "group.example";
    std::filesystem::path file = container / "playback-snapshot.json";
    int changes = 0;
    // Neither the folder nor the file exists yet, just the temporary directory above them, so the
    // watch has to notice the folder being created later.
    FileWatch watch({file}, 50ms, [&] { ++changes; });
    runLoop(100ms);
    ASSERT_EQ(changes, 0);

    std::filesystem::create_directory(container);
    runLoop(150ms);
    EXPECT_EQ(changes, 1) << "the container's appearance counts";
    ASSERT_TRUE(writeFileAtomically(file, bytesFromText("{}")));
    runLoop(150ms);
    EXPECT_EQ(changes, 2);
}

TEST(FileWatch, KeepsWatchingAFolderRemovedOrMovedAwayAndMadeAgain) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> takeAway;
    };
    const Case cases[] = {
        {"removed with what it held", [](const std::filesystem::path& folder) { std::filesystem::remove_all(folder); }},
        {"moved away", [](const std::filesystem::path& folder) {
             std::filesystem::rename(folder, folder.parent_path() / "moved");
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        testing::TemporaryDirectory directory;
        std::filesystem::path container = directory.path() / "group.example";
        std::filesystem::path file = container / "playback-snapshot.json";
        std::filesystem::create_directory(container);
        int changes = 0;
        FileWatch watch({file}, 50ms, [&] { ++changes; });
        // The second round shows that a watch which has already recovered once can do so again.
        for (int round = 1; round <= 2; ++round) {
            // In round 1 the folder is moved while still empty. The "moved" folder it leaves is
            // therefore an empty one, which rename can replace when round 2 moves a folder that
            // holds a file.
            item.takeAway(container);
            if (round == 2) std::filesystem::remove_all(directory.path() / "moved");
            runLoop(100ms);
            // Taken after the loss has settled, so callbacks caused by the removal itself don't
            // matter. From here each of the three steps must add exactly one: a count of 2 here
            // has to become 3, 4 and 5.
            int before = changes;
            std::filesystem::create_directory(container);
            runLoop(150ms);
            EXPECT_EQ(changes, before + 1) << "round " << round << ": the folder's coming back counts";
            ASSERT_TRUE(writeFileAtomically(file, bytesFromText("round " + std::to_string(round))));
            runLoop(150ms);
            EXPECT_EQ(changes, before + 2) << "round " << round << ": a write in the new folder counts";
            append(file, " more");
            runLoop(150ms);
            EXPECT_EQ(changes, before + 3) << "round " << round;
        }
        // The old folder, moved elsewhere, is no longer watched.
        if (std::filesystem::exists(directory.path() / "moved")) {
            int before = changes;
            append(directory.path() / "moved" / "playback-snapshot.json", "elsewhere");
            runLoop(150ms);
            EXPECT_EQ(changes, before);
        }
    }
}

}  // namespace
}  // namespace orvel::platform
