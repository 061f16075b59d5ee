// tools/run-demo.sh on a virtual desktop: a few lines on the terminal, the programs' log lines in
// the file it names, and nothing left running once it is stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/support/desktop_session.h"

namespace orvel::testing {
namespace {

using namespace std::chrono_literals;

std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

TEST(RunDemo, PrintsWhereTheLogLinesGoInsteadOfTheLinesThemselves) {
    DesktopSession session;
    auto demo = session.start("/bin/sh", {std::string(ORVEL_SOURCE_DIR) + "/tools/run-demo.sh", ORVEL_BINARY_DIR},
                              "terminal.txt");
    // Four windows up, then long enough for the host and the widget to log several lines.
    ASSERT_TRUE(waitUntil([&] { return session.describeWidgets().value_or("").find("systemExtraLarge") != std::string::npos; },
                          30s))
        << readText(session.scratch() / "terminal.txt");
    std::this_thread::sleep_for(1500ms);

    const std::string terminal = readText(session.scratch() / "terminal.txt");
    const std::string marker = "log lines go to ";
    const std::size_t at = terminal.find(marker);
    ASSERT_NE(at, std::string::npos) << terminal;
    const std::string logPath = terminal.substr(at + marker.size(), terminal.find('\n', at) - at - marker.size());
    EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\n'), 2) << terminal;
    EXPECT_EQ(terminal.find("host-activity"), std::string::npos) << terminal;
    const std::string log = readText(logPath);
    EXPECT_NE(log.find("[host-activity]"), std::string::npos) << logPath << ": " << log;

    demo->signal(SIGTERM);
    EXPECT_EQ(demo->waitForExit(10s), 130);
    EXPECT_TRUE(waitUntil([&] { return !session.describeWidgets(); }, 10s)) << "the widget outlived the demo";
    EXPECT_TRUE(std::filesystem::exists(logPath));
    std::filesystem::remove(logPath);
}

}  // namespace
}  // namespace orvel::testing
