/*
 * Checks how a widget center's bus address is derived from a bundle identifier, and that a reload
 * request goes out as a one-way method call. The delivery tests start a private session bus, take
 * the extension's name on it and attach a recorder to the owner's connection before the reload is
 * sent. What the recorder captured is then examined, since the sender itself reports nothing back.
 */
#include "platform/bus/widget_center.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/system/build_identifiers.h"
#include "support/method_call_recorder.h"
#include "support/private_session_bus.h"
#include "support/xdg_home.h"

namespace orvel::platform {
namespace {

TEST(WidgetCenterAddress, IsMadeFromTheBundleIdentifier) {
    EXPECT_EQ(widgetCenterAddress("app.orvel.Orvel.widgets"),
              (WidgetCenterAddress{"app.orvel.Orvel.widgets", "/app/orvel/Orvel/widgets", "app.orvel.Orvel.widgets.WidgetCenter"}));
    // D-Bus allows only letters, digits and underscores between the slashes of a path, so
    // example-co becomes example_co.
    EXPECT_EQ(widgetCenterAddress("com.example-co.My-App.widgets").objectPath, "/com/example_co/My_App/widgets");
}

TEST(ReloadAllTimelines, ReachesTheOwnerOfTheExtensionNameWithoutArgumentsOrAReplyExpected) {
    testing::TemporaryXdgHome home;
    testing::PrivateSessionBus bus;
    auto owner = bus.ownName(extensionBundleIdentifier);
    ASSERT_TRUE(owner);
    testing::MethodCallRecorder watcher(owner->connection());

    reloadAllTimelines();

    auto call = watcher.waitForCall();
    ASSERT_TRUE(call) << "no call arrived";
    EXPECT_EQ(call->destination, extensionBundleIdentifier);
    EXPECT_EQ(call->path, "/app/orvel/Orvel/widgets");
    EXPECT_EQ(call->interfaceName, std::string(extensionBundleIdentifier) + ".WidgetCenter");
    EXPECT_EQ(call->member, "ReloadAllTimelines");
    EXPECT_FALSE(call->hasBody);
    EXPECT_TRUE(call->noReplyExpected);
    EXPECT_TRUE(call->noAutoStart);
}

TEST(ReloadAllTimelines, NobodyListeningOrNoBusIsNoFailure) {
    testing::TemporaryXdgHome home;
    reloadAllTimelines();  // no bus at all
    testing::PrivateSessionBus bus;
    reloadAllTimelines();  // nobody owns the name
    // The bus still works afterwards: a later owner gets the next call.
    auto owner = bus.ownName(extensionBundleIdentifier);
    ASSERT_TRUE(owner);
    testing::MethodCallRecorder watcher(owner->connection());
    reloadAllTimelines();
    ASSERT_TRUE(watcher.waitForCall());
    // One call, not three: the earlier two were not queued for a later owner.
    EXPECT_EQ(watcher.calls().size(), 1u);
}

TEST(ReloadAllTimelines, ABusThatDoesNotAnswerDoesNotHoldTheCaller) {
    testing::TemporaryXdgHome home;
    testing::PrivateSessionBus bus;
    auto owner = bus.ownName(extensionBundleIdentifier);
    ASSERT_TRUE(owner);
    // Paused only after the name is taken, which needs an answer from the bus.
    bus.pause();
    const auto start = std::chrono::steady_clock::now();
    reloadAllTimelines();  // connecting to a stopped bus
    reloadAllTimelines();
    // The bound covers both calls together, so two waits of five seconds each would already fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    bus.resume();
}

}  // namespace
}  // namespace orvel::platform
