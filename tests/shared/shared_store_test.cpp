/*
 * Runs the shared snapshot, widget settings, heartbeat and host liveness functions against storage
 * in a temporary home. Tests put the container file, the defaults entry or both into a chosen
 * state, call the function, then check the value it returns or the bytes it leaves. The fixture's
 * clock stands at a settable number, so heartbeat ages are known in advance. Table tests loop
 * inside one fixture, so each round must first undo what the round before it stored. The liveness
 * tests add a private session bus to act as the running host and a recorder to catch the log line.
 */
#include "shared/shared_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/container/shared_container.h"
#include "platform/system/atomic_file.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "support/log_recorder.h"
#include "support/private_session_bus.h"
#include "support/xdg_home.h"

namespace orvel {
namespace {

using platform::DefaultsValue;

// A quarter second is exact in binary, so this time survives formatting, parsing and subtracting
// whole seconds, and can be compared with EXPECT_EQ. The fraction also shows whether a writer
// drops sub-second digits.
constexpr double nowSeconds = 1'760'000'000.25;

// The title is pasted in without escaping, so pass only text that needs none in JSON. The empty
// upNext list has to be there: the loader table shows that a snapshot without that key does not
// decode.
std::string snapshotJSON(std::string_view title) {
    return std::string(R"({"updatedAt":10,"state":"paused","title":")") + std::string(title) +
           R"(","artist":"A","album":"B","upNext":[]})";
}

// Shared storage in a temporary home (container present) and a clock that stands still.
class SharedStore : public ::testing::Test {
protected:
    // Declared first, so the temporary home exists before the clock override and goes away after
    // it.
    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    // Must stay above the override whose lambda reads it, because members are initialised in the
    // order of declaration.
    double clockSeconds = nowSeconds;
    // The lambda captures the fixture and reads clockSeconds at each call, so a test moves time by
    // assigning to that member; no new override is needed.
    platform::ScopedClockOverride clock{[this] { return Date::fromSecondsSince1970(clockSeconds); }};

    // Opens the suite anew at each call and dereferences the result unchecked. A test that spoils
    // the shared defaults file must therefore not go through this helper.
    static platform::DefaultsSuite suite() { return *platform::DefaultsSuite::open(platform::appGroupIdentifier); }
    std::filesystem::path inContainer(std::string_view name) const { return home.containerFolder() / std::string(name); }
    // A failed ASSERT here returns from this helper only. The test is marked as failed but its
    // body carries on.
    void writeContainerFile(std::string_view name, std::string_view text) const {
        ASSERT_TRUE(platform::writeFileAtomically(inContainer(name), platform::bytesFromText(text)));
    }
    // Removing a folder that is already gone is no error, so consecutive cases without a container
    // may both call this.
    void removeContainer() const { std::filesystem::remove_all(home.containerFolder()); }
};

// ---- The snapshot loader and saver ----

struct LoaderCase {
    const char* name;
    // False leaves the container folder absent for the case; the rows that say so also give no
    // file.
    bool container;
    std::optional<std::string> file;                  // the container file's text
    // The alternative held decides the stored type: Bytes are stored as data and a std::string as
    // a string. Nothing means the entry is removed.
    std::optional<DefaultsValue> defaults;            // the "playback.snapshot" value
    std::optional<std::string> expectedTitle;         // nothing: no snapshot
};

// The order of preference is a file that decodes, then a defaults entry that is data and decodes,
// then no snapshot. A broken file is treated like a missing one, while a defaults entry of type
// string is passed over even when its text is a valid snapshot.
TEST_F(SharedStore, LoaderPrefersADecodableFileAndFallsBackToTheDefaultsCopy) {
    const Bytes defaultsSnapshot = platform::bytesFromText(snapshotJSON("from defaults"));
    const std::vector<LoaderCase> cases{
        {"both valid: the file wins", true, snapshotJSON("from file"), defaultsSnapshot, "from file"},
        {"file not JSON", true, "{not json", defaultsSnapshot, "from defaults"},
        {"file JSON without upNext", true, R"({"updatedAt":1,"state":"idle","title":"t","artist":"a","album":"b"})",
         defaultsSnapshot, "from defaults"},
        {"no file", true, std::nullopt, defaultsSnapshot, "from defaults"},
        {"no container", false, std::nullopt, defaultsSnapshot, "from defaults"},
        {"no container, no defaults", false, std::nullopt, std::nullopt, std::nullopt},
        {"file valid, defaults a string", true, snapshotJSON("from file"), DefaultsValue(snapshotJSON("s")), "from file"},
        {"defaults copy stored as a string", true, std::nullopt, DefaultsValue(snapshotJSON("s")), std::nullopt},
        {"both invalid", true, "[]", DefaultsValue(platform::bytesFromText("{}")), std::nullopt},
    };
    for (const LoaderCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Dropping the whole folder also drops the file of the previous case, so a row without a
        // file really starts without one.
        removeContainer();
        if (test.container) home.createContainerFolder();
        if (test.file) writeContainerFile(snapshotFileName, *test.file);
        // The defaults entry lives outside the container and outlasts the removal above, so a row
        // without a defaults value has to delete it explicitly.
        if (test.defaults) ASSERT_TRUE(suite().setObject(snapshotDefaultsKey, *test.defaults));
        else suite().removeObject(snapshotDefaultsKey);

        std::optional<PlaybackSnapshot> loaded = loadPlaybackSnapshot();
        // Presence is compared first and ends the test on a mismatch, so both optionals are known
        // to be filled when they are dereferenced below.
        ASSERT_EQ(loaded.has_value(), test.expectedTitle.has_value());
        if (loaded) {
            EXPECT_EQ(loaded->title, *test.expectedTitle);
        }
    }
}

// What stands where the file belongs, made in the container.
enum class Unreadable { folder, fifo, sparseGibibyte, justOverTheLimit };

// The name must be free when this is called, because mkfifo fails on an existing path. Callers
// therefore remove the file at the end of each round.
void makeUnreadable(const std::filesystem::path& file, Unreadable kind) {
    switch (kind) {
    case Unreadable::folder: std::filesystem::create_directory(file); break;
    case Unreadable::fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;  // opening it would wait for a writer
    case Unreadable::sparseGibibyte:
    case Unreadable::justOverTheLimit:
        // The unnamed stream creates an empty file and closes it at once; resize_file needs a file
        // that exists.
        std::ofstream{file};
        // Growing the file writes no data, so 1 << 30, or 1073741824 bytes, costs little on a file
        // system with sparse files. The other size is the smallest one over the limit, so it would
        // catch a comparison that is off by one.
        std::filesystem::resize_file(file, kind == Unreadable::sparseGibibyte ? std::uintmax_t{1} << 30
                                                                              : platform::maximumReadFileSize + 1);
        break;
    }
}

constexpr Unreadable unreadableKinds[] = {Unreadable::folder, Unreadable::fifo, Unreadable::sparseGibibyte,
                                          Unreadable::justOverTheLimit};

// The defaults copy is stored once, ahead of the loop. Each round thus also relies on the earlier
// loads having left that copy alone.
TEST_F(SharedStore, LoaderTriesTheDefaultsWhenTheFileCannotBeRead) {
    ASSERT_TRUE(suite().setObject(snapshotDefaultsKey, platform::bytesFromText(snapshotJSON("from defaults"))));
    for (Unreadable kind : unreadableKinds) {
        // The trace shows the enumerator's position: 0 is the folder, 1 the fifo, 2 the sparse
        // file and 3 the file just over the limit.
        SCOPED_TRACE(static_cast<int>(kind));
        makeUnreadable(inContainer(snapshotFileName), kind);
        // The empty snapshot stands in when nothing was loaded, so a missing result fails as a
        // wrong title instead of dereferencing an empty optional.
        ASSERT_EQ(loadPlaybackSnapshot().value_or(PlaybackSnapshot{}).title, "from defaults");
        // This call deletes an empty folder as well as a file or a fifo, so it clears the name for
        // all four kinds.
        std::filesystem::remove(inContainer(snapshotFileName));
    }
}

// The heartbeat reader weighs two candidates, and an unreadable file merely drops out. The date
// five seconds back can only have come from the defaults.
TEST_F(SharedStore, AHeartbeatFileThatCannotBeReadLeavesTheDefaultsCandidate) {
    ASSERT_TRUE(suite().setObject(heartbeatDefaultsKey, Date::fromSecondsSince1970(nowSeconds - 5)));
    for (Unreadable kind : unreadableKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        makeUnreadable(inContainer(heartbeatFileName), kind);
        EXPECT_EQ(readHostHeartbeat(), Date::fromSecondsSince1970(nowSeconds - 5));
        std::filesystem::remove(inContainer(heartbeatFileName));
    }
}

TEST_F(SharedStore, WritersRemoveTheTemporaryFilesAKilledWriterLeft) {
    // Back-dated by an hour so the leftovers are plainly old and not the work of a writer still
    // busy.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (std::string_view name : {snapshotFileName, heartbeatFileName}) {
        const auto leftover = platform::temporaryFileBeside(inContainer(name), 0);
        std::ofstream(leftover) << "half a file";
        std::filesystem::last_write_time(leftover, longAgo);
    }
    // Both writers have to run before the folder is listed, because a leftover was placed beside
    // each of their files.
    savePlaybackSnapshot(*decodePlaybackSnapshot(platform::bytesFromText(snapshotJSON("saved"))));
    writeHostHeartbeat();
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(home.containerFolder())) {
        names.push_back(item.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted; the expected list is
    // written in sorted order too, heartbeat first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{std::string(heartbeatFileName), std::string(snapshotFileName)}));
}

TEST_F(SharedStore, SaverWritesTheSameBytesToBothCopies) {
    PlaybackSnapshot snapshot = *decodePlaybackSnapshot(platform::bytesFromText(snapshotJSON("saved")));
    savePlaybackSnapshot(snapshot);
    const std::optional<Bytes> file = platform::readWholeFile(inContainer(snapshotFileName));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, *encodePlaybackSnapshot(snapshot));
    // Compared with the bytes just read from the file, which ties the two copies to each other as
    // well as to the encoder's output.
    EXPECT_EQ(suite().dataForKey(snapshotDefaultsKey), file);
    struct stat status{};
    ASSERT_EQ(::stat(inContainer(snapshotFileName).c_str(), &status), 0);
    // The mask strips the file type bits and keeps the permissions, which must be read and write
    // for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(loadPlaybackSnapshot(), snapshot);
}

// With the folder gone the saver still updates the defaults copy, but it must not bring the folder
// back.
TEST_F(SharedStore, SaverWithoutContainerChangesOnlyTheDefaultsCopyAndCreatesNoContainer) {
    removeContainer();
    PlaybackSnapshot snapshot = *decodePlaybackSnapshot(platform::bytesFromText(snapshotJSON("saved")));
    savePlaybackSnapshot(snapshot);
    EXPECT_FALSE(std::filesystem::exists(home.containerFolder()));
    EXPECT_EQ(suite().dataForKey(snapshotDefaultsKey), encodePlaybackSnapshot(snapshot));
}

TEST_F(SharedStore, SaverTouchesNeitherCopyWhenTheSnapshotCannotBeEncoded) {
    const std::string original = snapshotJSON("original");
    writeContainerFile(snapshotFileName, original);
    ASSERT_TRUE(suite().setObject(snapshotDefaultsKey, platform::bytesFromText(original)));
    PlaybackSnapshot broken = *decodePlaybackSnapshot(platform::bytesFromText(original));
    // The bytes FF and FE never occur in UTF-8. The rest of the snapshot came from text that
    // decoded, so the title is the one reason for the encoder to refuse.
    broken.title = "\xff\xfe not UTF-8";
    savePlaybackSnapshot(broken);
    // Both copies are compared as raw bytes, so even a rewrite with equivalent JSON would fail the
    // test.
    EXPECT_EQ(platform::readWholeFile(inContainer(snapshotFileName)), platform::bytesFromText(original));
    EXPECT_EQ(suite().dataForKey(snapshotDefaultsKey), platform::bytesFromText(original));
}

// ---- The two settings ----

TEST_F(SharedStore, SettingsTakeTheirDefaultForAnythingButAnExactRawValue) {
    struct Case {
        std::optional<DefaultsValue> stored;
        OrvelWidgetAppearance appearance;
        OrvelWidgetClickAction clickAction;
    };
    using A = OrvelWidgetAppearance;
    using C = OrvelWidgetClickAction;
    // Each value is stored under both keys, so a row also checks that text valid for one setting
    // is foreign to the other. "neutralDark" gives A::neutralDark for the appearance but
    // C::openOrvel, the default, for the click action. Matching is exact, so "NeutralDark" and
    // "donothing" give the defaults.
    const std::vector<Case> cases{
        {std::nullopt, A::artworkFirst, C::openOrvel},
        {DefaultsValue(std::string("neutralDark")), A::neutralDark, C::openOrvel},
        {DefaultsValue(std::string("NeutralDark")), A::artworkFirst, C::openOrvel},
        {DefaultsValue(std::string("artworkFirst")), A::artworkFirst, C::openOrvel},
        {DefaultsValue(std::string("doNothing")), A::artworkFirst, C::doNothing},
        {DefaultsValue(std::string("openPlayer")), A::artworkFirst, C::openPlayer},
        {DefaultsValue(std::string("openOrvel")), A::artworkFirst, C::openOrvel},
        {DefaultsValue(std::string("donothing")), A::artworkFirst, C::openOrvel},
        {DefaultsValue(std::string("")), A::artworkFirst, C::openOrvel},
        {DefaultsValue(platform::bytesFromText("neutralDark")), A::artworkFirst, C::openOrvel},  // data, not a string
    };
    for (const Case& test : cases) {
        const std::string shown = test.stored && std::holds_alternative<std::string>(*test.stored)
                                      ? std::get<std::string>(*test.stored)
                                      : (test.stored ? "(data)" : "(missing)");
        SCOPED_TRACE(shown);
        for (std::string_view key : {appearanceDefaultsKey, clickActionDefaultsKey}) {
            if (test.stored) ASSERT_TRUE(suite().setObject(key, *test.stored));
            else suite().removeObject(key);
        }
        EXPECT_EQ(loadWidgetAppearance(), test.appearance);
        EXPECT_EQ(loadWidgetClickAction(), test.clickAction);
    }
}

// A shared suite that cannot be opened: the process's standard defaults serve instead.
TEST_F(SharedStore, UnusableSharedSuiteFallsBackToTheStandardDefaults) {
    // No earlier step in this test opens the suite, so the folder for its file may not exist yet.
    std::filesystem::create_directories(home.sharedDefaultsFile().parent_path());
    const std::string garbage(4096, 'x');
    ASSERT_TRUE(platform::writeFileAtomically(home.sharedDefaultsFile(), platform::bytesFromText(garbage)));
    // Establishes the premise: with this content the suite does not open, so what follows can only
    // pass through the standard defaults.
    ASSERT_FALSE(platform::DefaultsSuite::open(platform::appGroupIdentifier));

    ASSERT_TRUE(platform::DefaultsSuite::standard().setObject(appearanceDefaultsKey, std::string("neutralDark")));
    EXPECT_EQ(loadWidgetAppearance(), OrvelWidgetAppearance::neutralDark);
    writeHostHeartbeat();
    EXPECT_EQ(platform::DefaultsSuite::standard().dateForKey(heartbeatDefaultsKey), Date::fromSecondsSince1970(nowSeconds));
    // The fallback must leave the unusable file byte for byte as it was, neither repairing nor
    // replacing it.
    EXPECT_EQ(platform::readWholeFile(home.sharedDefaultsFile()), platform::bytesFromText(garbage));
}

// ---- The heartbeat ----

struct HeartbeatCase {
    const char* name;
    std::optional<std::string> file;
    std::optional<DefaultsValue> defaults;
    std::optional<double> expected;  // seconds since 1970
};

// The later candidate wins: 1700000009.5 in the file beats a date of 1700000000 in the defaults,
// and the reverse holds too. The file must be a bare number from end to end, so a newline or a
// leading space rejects the whole text and leaves the defaults date. In the defaults only a date
// counts; the same number stored as a real gives nothing.
TEST_F(SharedStore, HeartbeatIsTheLaterOfABareNumberInTheFileAndADateInTheDefaults) {
    const double base = 1'700'000'000.0;
    const std::vector<HeartbeatCase> cases{
        {"file 9.5 s later", "1700000009.5", DefaultsValue(Date::fromSecondsSince1970(base)), base + 9.5},
        {"defaults 9.5 s later", "1700000000.0", DefaultsValue(Date::fromSecondsSince1970(base + 9.5)), base + 9.5},
        {"file alone", "1700000000.75", std::nullopt, base + 0.75},
        {"file in exponent form", "1.7e9", std::nullopt, base},
        {"defaults alone", std::nullopt, DefaultsValue(Date::fromSecondsSince1970(base)), base},
        {"trailing newline", "1700000009.5\n", DefaultsValue(Date::fromSecondsSince1970(base)), base},
        {"leading space", " 1700000009.5", DefaultsValue(Date::fromSecondsSince1970(base)), base},
        {"trailing text", "1700000009.5s", std::nullopt, std::nullopt},
        {"empty file", "", DefaultsValue(Date::fromSecondsSince1970(base)), base},
        {"defaults stored as a real", std::nullopt, DefaultsValue(base), std::nullopt},
        {"defaults stored as a string", "1700000000.0", DefaultsValue(std::string("1700000009.5")), base},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const HeartbeatCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Removing a missing file merely returns false, so this is fine after a case that wrote
        // none.
        std::filesystem::remove(inContainer(heartbeatFileName));
        if (test.file) writeContainerFile(heartbeatFileName, *test.file);
        if (test.defaults) ASSERT_TRUE(suite().setObject(heartbeatDefaultsKey, *test.defaults));
        else suite().removeObject(heartbeatDefaultsKey);

        std::optional<Date> heartbeat = readHostHeartbeat();
        ASSERT_EQ(heartbeat.has_value(), test.expected.has_value());
        if (heartbeat) {
            EXPECT_EQ(heartbeat->secondsSince1970(), *test.expected);
        }
    }
}

TEST_F(SharedStore, WrittenHeartbeatIsADateAndABareNumberSince1970) {
    writeHostHeartbeat();
    EXPECT_EQ(platform::readWholeFile(inContainer(heartbeatFileName)), platform::bytesFromText("1760000000.25"));
    // Comparing the whole DefaultsValue checks the stored type too: a plain number of the same
    // value would not be equal.
    EXPECT_EQ(suite().objectForKey(heartbeatDefaultsKey), DefaultsValue(Date::fromSecondsSince1970(nowSeconds)));
    EXPECT_EQ(readHostHeartbeat(), Date::fromSecondsSince1970(nowSeconds));

    // A whole second is written with a trailing ".0", and the second write replaces the earlier
    // text instead of adding to it.
    clockSeconds = 1'760'000'100.0;
    writeHostHeartbeat();
    EXPECT_EQ(platform::readWholeFile(inContainer(heartbeatFileName)), platform::bytesFromText("1760000100.0"));
}

TEST_F(SharedStore, HeartbeatWithoutContainerGoesToTheDefaultsOnly) {
    removeContainer();
    EXPECT_FALSE(heartbeatFileURL());
    writeHostHeartbeat();
    EXPECT_FALSE(std::filesystem::exists(home.containerFolder()));
    EXPECT_EQ(readHostHeartbeat(), Date::fromSecondsSince1970(nowSeconds));
}

// The readers open the files inside the container without looking at the container first: a
// container reached through a link reads as before, and one that is no folder reads as none.
TEST_F(SharedStore, ReadersFollowALinkedContainerAndReadNothingFromOneThatIsAFile) {
    ASSERT_TRUE(suite().setObject(snapshotDefaultsKey, platform::bytesFromText(snapshotJSON("from defaults"))));
    // This date is four seconds older than the one put in the file below, so the value read tells
    // which source was used.
    ASSERT_TRUE(suite().setObject(heartbeatDefaultsKey, Date::fromSecondsSince1970(nowSeconds - 5)));
    const std::filesystem::path elsewhere = home.containerFolder().string() + ".elsewhere";
    removeContainer();
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, home.containerFolder());
    writeContainerFile(snapshotFileName, snapshotJSON("from the file"));
    writeContainerFile(heartbeatFileName, formatHeartbeatText(nowSeconds - 1));
    EXPECT_EQ(loadPlaybackSnapshot().value_or(PlaybackSnapshot{}).title, "from the file");
    EXPECT_EQ(readHostHeartbeat(), Date::fromSecondsSince1970(nowSeconds - 1));

    // Acts on the link itself and not on its target, so the real folder needs its own removal on
    // the next line.
    std::filesystem::remove(home.containerFolder());
    std::filesystem::remove_all(elsewhere);
    // A regular file now has the container's name, so no path beneath it can be opened and both
    // readers are left with the defaults.
    std::ofstream{home.containerFolder()} << snapshotJSON("from a file in place of the container");
    EXPECT_EQ(loadPlaybackSnapshot().value_or(PlaybackSnapshot{}).title, "from defaults");
    EXPECT_EQ(readHostHeartbeat(), Date::fromSecondsSince1970(nowSeconds - 5));
}

// ---- Liveness ----

struct LivenessCase {
    const char* name;
    // True makes the test own the host's name on a private bus, which is what the running query
    // then finds.
    bool running;
    std::optional<std::string> heartbeatFile;  // seconds since 1970, as the host writes them
    bool expectedActive;
    std::string expectedLine;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LivenessCase& value, std::ostream* os) { *os << value.name; }

// A negative argument gives a heartbeat in the future. It counts from the constant and not from
// the fixture's clock, because the case table is built before any fixture exists.
std::string heartbeatAgo(double seconds) { return formatHeartbeatText(nowSeconds - seconds); }

class Liveness : public SharedStore, public ::testing::WithParamInterface<LivenessCase> {};

TEST_P(Liveness, DecidesFromTheRunningQueryAndTheHeartbeatAgeAndLogsOneLine) {
    const LivenessCase& test = GetParam();
    // Declared before the name owner, so the owner is destroyed first, while its bus still exists.
    std::optional<testing::PrivateSessionBus> bus;
    std::unique_ptr<testing::PrivateSessionBus::NameOwner> host;
    if (test.running) {
        bus.emplace();
        host = bus->ownName(platform::hostBundleIdentifier);
        ASSERT_TRUE(host);
    }
    if (test.heartbeatFile) writeContainerFile(heartbeatFileName, *test.heartbeatFile);

    // Started after the setup, so the single record expected below comes from the liveness call
    // alone.
    testing::LogRecorder log;
    EXPECT_EQ(isHostApplicationActive(), test.expectedActive);
    const std::vector<platform::LogRecord> records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (platform::LogRecord{std::string(platform::hostBundleIdentifier), "host-activity",
                                               platform::LogLevel::info, test.expectedLine}));
}

// The age limit is twelve seconds, exclusive: 11.9 is active and logs 11, while 12.0 is not
// active. Logged ages lose their fraction toward zero, so 3.4 seconds ahead logs -3, and -1 also
// stands for no heartbeat. A running host is active whatever the age. Case names become part of
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Liveness,
    ::testing::Values(
        LivenessCase{"fresh", false, heartbeatAgo(11.9), true, "hostActive=true running=false heartbeatAgeSeconds=11"},
        LivenessCase{"expired", false, heartbeatAgo(12.0), false, "hostActive=false running=false heartbeatAgeSeconds=12"},
        LivenessCase{"none", false, std::nullopt, false, "hostActive=false running=false heartbeatAgeSeconds=-1"},
        LivenessCase{"future", false, heartbeatAgo(-3.4), true, "hostActive=true running=false heartbeatAgeSeconds=-3"},
        LivenessCase{"runningNoHeartbeat", true, std::nullopt, true, "hostActive=true running=true heartbeatAgeSeconds=-1"},
        LivenessCase{"runningOldHeartbeat", true, heartbeatAgo(3600.5), true,
                     "hostActive=true running=true heartbeatAgeSeconds=3600"},
        // Ages beyond the 64-bit range saturate; not-a-number logs as the smallest value.
        LivenessCase{"infiniteFuture", false, "inf", true,
                     "hostActive=true running=false heartbeatAgeSeconds=-9223372036854775808"},
        LivenessCase{"infinitePast", false, "-inf", false,
                     "hostActive=false running=false heartbeatAgeSeconds=9223372036854775807"},
        LivenessCase{"farPast", false, "-1e300", false,
                     "hostActive=false running=false heartbeatAgeSeconds=9223372036854775807"},
        LivenessCase{"notANumber", false, "nan", false,
                     "hostActive=false running=false heartbeatAgeSeconds=-9223372036854775808"}),
    [](const ::testing::TestParamInfo<LivenessCase>& info) { return std::string(info.param.name); });

TEST_F(SharedStore, LoggedAgeComesFromASecondClockReading) {
    writeContainerFile(heartbeatFileName, heartbeatAgo(11.5));
    // The decision sees 11.5 s; the log line is rendered from the next reading, 2 s later.
    int readings = 0;
    // The postfix increment makes the first reading nowSeconds and the second two seconds later.
    // The heartbeat is thus 11.5 seconds old for the decision, under the limit, and 13.5 for the
    // log, which prints 13.
    platform::ScopedClockOverride stepping{[&] { return Date::fromSecondsSince1970(nowSeconds + 2.0 * readings++); }};
    testing::LogRecorder log;
    EXPECT_TRUE(isHostApplicationActive());
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].message, "hostActive=true running=false heartbeatAgeSeconds=13");
}

TEST_F(SharedStore, HostQuitWhileItsHeartbeatIsFreshStaysActiveUntilItExpires) {
    testing::PrivateSessionBus bus;
    auto host = bus.ownName(platform::hostBundleIdentifier);
    ASSERT_TRUE(host);
    writeHostHeartbeat();
    EXPECT_TRUE(isHostApplicationActive());
    // Gives up the bus name, so from here on the heartbeat alone decides.
    host.reset();
    EXPECT_TRUE(isHostApplicationActive()) << "the heartbeat just written counts";
    // Brings the age to exactly 12.0 seconds, the first value that no longer counts as fresh.
    clockSeconds += 12.0;
    EXPECT_FALSE(isHostApplicationActive());
}

}  // namespace
}  // namespace orvel
