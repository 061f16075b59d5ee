#include "platform/container/shared_container.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/build_identifiers.h"
#include "support/xdg_home.h"

namespace orvel::platform {
namespace {

using testing::TemporaryXdgHome;

TEST(SharedContainerTest, ExistsOnlyWhenItsFolderExistsAndIsNeverCreated) {
    TemporaryXdgHome home;
    EXPECT_FALSE(containerURLForSecurityApplicationGroupIdentifier(appGroupIdentifier));
    EXPECT_FALSE(std::filesystem::exists(home.containerFolder()));
    home.createContainerFolder();
    EXPECT_EQ(containerURLForSecurityApplicationGroupIdentifier(appGroupIdentifier), home.containerFolder());
}

TEST(SharedContainerTest, AFileInTheFolderPlaceOrAnUnsafeNameIsNoContainer) {
    TemporaryXdgHome home;
    std::ofstream(home.containerFolder()) << "not a folder";
    EXPECT_FALSE(containerURLForSecurityApplicationGroupIdentifier(appGroupIdentifier));
    std::filesystem::create_directories(home.dataHome() / "inner");
    for (auto name : {"", ".", "..", "../share", "inner/.."}) {
        EXPECT_FALSE(containerURLForSecurityApplicationGroupIdentifier(name)) << name;
    }
}

TEST(SharedContainerTest, ReadingMissingFilesAndFoldersGivesNothingAndEmptyFilesGiveEmptyBytes) {
    TemporaryXdgHome home(TemporaryXdgHome::Container::create);
    auto folder = home.containerFolder();
    EXPECT_FALSE(readWholeFile(folder / "missing"));
    EXPECT_FALSE(readWholeFile(folder));
    std::ofstream{folder / "empty"};
    EXPECT_EQ(readWholeFile(folder / "empty"), Bytes{});
}

}  // namespace
}  // namespace orvel::platform
