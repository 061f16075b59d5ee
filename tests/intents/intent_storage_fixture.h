#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/container/shared_container.h"
#include "platform/system/atomic_file.h"
#include "platform/defaults/defaults_suite.h"
#include "platform/system/build_identifiers.h"
#include "platform/system/clock.h"
#include "shared/command_queue.h"
#include "shared/shared_store.h"
#include "support/xdg_home.h"

namespace orvel {

// Shared storage in a temporary home with the container present, and a fixed clock.
class IntentStorage : public ::testing::Test {
protected:
    static constexpr double nowSeconds = 1'760'000'000.25;

    testing::TemporaryXdgHome home{testing::TemporaryXdgHome::Container::create};
    platform::ScopedClockOverride clock{[] { return platform::Date::fromSecondsSince1970(nowSeconds); }};

    static platform::DefaultsSuite suite() { return *platform::DefaultsSuite::open(platform::appGroupIdentifier); }
    std::filesystem::path snapshotFile() const { return home.containerFolder() / std::string(snapshotFileName); }

    // Writes both snapshot copies as the host application does, byte for byte.
    void storeSnapshotText(std::string_view json) {
        auto bytes = platform::bytesFromText(json);
        ASSERT_TRUE(platform::writeFileAtomically(snapshotFile(), bytes));
        ASSERT_TRUE(suite().setObject(snapshotDefaultsKey, bytes));
    }
    std::optional<platform::Bytes> fileCopy() const { return platform::readWholeFile(snapshotFile()); }
    static std::optional<platform::Bytes> defaultsCopy() { return suite().dataForKey(snapshotDefaultsKey); }
    static std::vector<OrvelWidgetCommandRequest> queue() { return loadPendingCommands(suite()); }
};

// A playing, saved snapshot as a host might write it: its own key order and a key that is no
// field, so that any rewrite would show in the bytes.
inline constexpr std::string_view hostSnapshotJSON =
    R"({"state":"playing","updatedAt":787000000.5,"title":"Song","artist":"Artist","album":"Album",)"
    R"("isSaved":true,"progressMs":61000,"durationMs":200000,"itemURI":"spotify:track:1","hostOnly":1,)"
    R"("device":{"name":"Desk","type":"Speaker","supportsVolume":true,"volumePercent":40},)"
    R"("upNext":[{"id":"q1","title":"Next","subtitle":"Someone"}]})";

}  // namespace orvel
