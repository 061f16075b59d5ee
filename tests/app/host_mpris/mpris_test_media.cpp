/*
 * Makes the media for the player tests with ffmpeg: a cover picture and three tagged 20-second MP3
 * files with sine tones. The picture is made first because the first track embeds it, and a failed
 * ffmpeg run is recorded as a test failure along with its error output.
 */
#include "app/host_mpris/mpris_test_media.h"

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace orvel::testing {
namespace {

bool run(const std::filesystem::path& executable, std::vector<std::string> arguments) {
    ChildProcessResult result = runChildProcess(executable, std::move(arguments));
    EXPECT_EQ(result.exitStatus, 0) << executable << ": " << result.standardError;
    return result.exitStatus == 0;
}

}  // namespace

void makeTracks(const std::filesystem::path& folder) {
    run("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1600x1600", "-frames:v", "1",
                            (folder / "cover.jpg").string()});
    for (int index = 1; index <= 3; ++index) {
        std::vector<std::string> arguments{"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=" + std::to_string(300 + index * 100) + ":duration=20"};
        // With two inputs the streams are mapped by hand: sound from the first, picture from the
        // second. The JPEG is copied unchanged and marked as an attached picture, so it becomes
        // cover art.
        if (index == 1) arguments.insert(arguments.end(), {"-i", (folder / "cover.jpg").string(), "-map", "0:a", "-map", "1:v",
                                                           "-c:v", "copy", "-disposition:v", "attached_pic"});
        // These come last because ffmpeg applies output options to the file name that follows
        // them.
        arguments.insert(arguments.end(), {"-c:a", "libmp3lame", "-q:a", "9", "-id3v2_version", "3",
                                           "-metadata", "title=Song " + std::to_string(index),
                                           "-metadata", "artist=Artist " + std::to_string(index),
                                           "-metadata", "album=The Album",
                                           (folder / ("track" + std::to_string(index) + ".mp3")).string()});
        run("/usr/bin/ffmpeg", arguments);
    }
}

}  // namespace orvel::testing
