/*
 * Checks how a bundle is located from an executable's path, how its property list becomes an
 * information dictionary, and how single files are read and identified. Each fixture test gets a
 * fresh temporary tree with a dummy executable but no Info.plist, so a test writes its own before
 * calling bundleForExecutable. The last test leaves the fixture aside and looks at the running
 * process.
 */
#include "platform/bundle/main_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvel::platform {
namespace {

namespace fs = std::filesystem;

// A temporary directory holding one bundle layout.
class BundleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters inside this string's own buffer, so afterwards
        // pattern holds the real path. The root is assigned after the assertion: if creation
        // fails, TearDown still runs but gets an empty path.
        std::string pattern = (fs::temp_directory_path() / "orvel-bundle-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        root = pattern;
        bundle = root / "OrvelWidgets.appex";
        fs::create_directories(bundle / "Contents" / "MacOS");
        executable = bundle / "Contents" / "MacOS" / "orvel-widgets";
        write(executable, "binary");
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& file, std::string_view text) {
        // The temporary stream truncates an existing file and is closed at the end of the
        // statement, so a read right after it sees the complete text.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string infoWithVersion(std::string_view version) {
        return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                           "<key>CFBundleVersion</key>") + std::string(version) + "</dict></plist>";
    }

    fs::path root;
    fs::path bundle;
    fs::path executable;
};

TEST_F(BundleFolder, FindsTheBundleThreeLevelsAboveAnExecutableInContentsMacOS) {
    write(bundle / "Contents" / "Info.plist", infoWithVersion("<string>42</string>"));
    auto found = bundleForExecutable(executable);
    EXPECT_EQ(found.bundleURL, bundle);
    EXPECT_EQ(found.executablePath, executable);
    EXPECT_EQ(infoPropertyListPath(found), bundle / "Contents" / "Info.plist");
    const auto* version = objectForInfoDictionaryKey(found, "CFBundleVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->string, "42");
}

TEST_F(BundleFolder, TheInformationDictionaryIsTheOneReadAtCreation) {
    write(bundle / "Contents" / "Info.plist", infoWithVersion("<string>42</string>"));
    auto found = bundleForExecutable(executable);
    // Overwriting the file after the bundle was created must not show: a lookup that read the disk
    // again would give 43.
    write(bundle / "Contents" / "Info.plist", infoWithVersion("<string>43</string>"));
    EXPECT_EQ(objectForInfoDictionaryKey(found, "CFBundleVersion")->string, "42");
}

TEST_F(BundleFolder, AnExecutableOutsideABundleUsesItsOwnDirectory) {
    write(root / "tool", "binary");
    auto found = bundleForExecutable(root / "tool");
    EXPECT_EQ(found.bundleURL, root);
    EXPECT_FALSE(found.infoDictionary);
}

TEST_F(BundleFolder, AnInfoPlistThatIsNoDictionaryGivesNoInformationDictionary) {
    write(bundle / "Contents" / "Info.plist", R"(<plist version="1.0"><array><string>42</string></array></plist>)");
    EXPECT_FALSE(bundleForExecutable(executable).infoDictionary);
}

TEST_F(BundleFolder, FileNumberChangesWhenTheFileIsReplacedByACopy) {
    auto before = fileSystemFileNumber(executable);
    ASSERT_TRUE(before);
    EXPECT_EQ(fileSystemFileNumber(executable), before);
    // The copy is made while the first file still exists, so the two must have different inode
    // numbers. Removing the executable first could let the file system hand the same number out
    // again and fail the test by chance.
    fs::copy_file(executable, root / "copy");
    fs::rename(root / "copy", executable);
    auto after = fileSystemFileNumber(executable);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    fs::remove(executable);
    EXPECT_FALSE(fileSystemFileNumber(executable));
}

TEST_F(BundleFolder, AFailedReadSaysWhichFileAndWhy) {
    auto missing = readFileContents(bundle / "Contents" / "Info.plist");
    EXPECT_FALSE(missing.bytes);
    EXPECT_EQ(missing.failureDescription, (bundle / "Contents" / "Info.plist").string() + ": No such file or directory");
    auto directory = readFileContents(bundle);
    EXPECT_FALSE(directory.bytes);
    EXPECT_NE(directory.failureDescription.find("Is a directory"), std::string::npos);
    // An empty file is a successful read: bytes is present with size zero, whereas a failed read
    // leaves it absent.
    write(root / "empty", "");
    auto empty = readFileContents(root / "empty");
    ASSERT_TRUE(empty.bytes);
    EXPECT_TRUE(empty.bytes->empty());
}

TEST_F(BundleFolder, OnlyRegularFilesWithinTheLimitAreRead) {
    // A FIFO would hold a blocking open until a writer came; it must fail at once instead.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    auto fifo = readFileContents(root / "fifo");
    EXPECT_FALSE(fifo.bytes);
    EXPECT_NE(fifo.failureDescription.find("Invalid argument"), std::string::npos);

    // The limit is inclusive: exactly maximumBundleFileSize bytes are read in full, and one byte
    // more gives no bytes at all rather than a cut-off prefix.
    write(root / "limit", std::string(maximumBundleFileSize, 'x'));
    auto atLimit = readFileContents(root / "limit");
    ASSERT_TRUE(atLimit.bytes);
    EXPECT_EQ(atLimit.bytes->size(), maximumBundleFileSize);

    write(root / "over", std::string(maximumBundleFileSize + 1, 'x'));
    auto over = readFileContents(root / "over");
    EXPECT_FALSE(over.bytes);
    EXPECT_NE(over.failureDescription.find("File too large"), std::string::npos);
}

TEST(MainBundle, IsFoundOnceFromTheRunningExecutable) {
    const auto& bundle = mainBundle();
    ASSERT_TRUE(bundle.executablePath);
    EXPECT_EQ(*bundle.executablePath, fs::canonical("/proc/self/exe"));
    // Equal addresses show that both calls return the same object, not two equal ones.
    EXPECT_EQ(&mainBundle(), &bundle);
}

}  // namespace
}  // namespace orvel::platform
