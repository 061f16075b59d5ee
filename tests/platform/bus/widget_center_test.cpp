#include "platform/bus/widget_center.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/build_identifiers.h"
#include "support/private_session_bus.h"
#include "support/xdg_home.h"

namespace orvel::platform {
namespace {

TEST(WidgetCenterAddress, IsMadeFromTheBundleIdentifier) {
    EXPECT_EQ(widgetCenterAddress("app.orvel.Orvel.widgets"),
              (WidgetCenterAddress{"app.orvel.Orvel.widgets", "/app/orvel/Orvel/widgets", "app.orvel.Orvel.widgets.WidgetCenter"}));
    EXPECT_EQ(widgetCenterAddress("com.example-co.My-App.widgets").objectPath, "/com/example_co/My_App/widgets");
}

struct SeenCall {
    std::string destination;
    std::string path;
    std::string interfaceName;
    std::string member;
    GDBusMessageFlags flags{};
    bool hasBody = false;
};

// Watches one connection for method calls addressed to it.
class CallWatcher {
public:
    explicit CallWatcher(GDBusConnection* connection) : connection_(connection) {
        filter_ = g_dbus_connection_add_filter(connection, &CallWatcher::filter, this, nullptr);
    }
    ~CallWatcher() { g_dbus_connection_remove_filter(connection_, filter_); }

    std::optional<SeenCall> waitForCall() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !calls_.empty(); });
        if (calls_.empty()) return std::nullopt;
        return calls_.front();
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

private:
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            auto* self = static_cast<CallWatcher*>(data);
            auto text = [](const char* value) { return std::string(value ? value : ""); };
            SeenCall call{text(g_dbus_message_get_destination(message)), text(g_dbus_message_get_path(message)),
                          text(g_dbus_message_get_interface(message)), text(g_dbus_message_get_member(message)),
                          g_dbus_message_get_flags(message), g_dbus_message_get_body(message) != nullptr};
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(call);
            self->changed_.notify_all();
        }
        return message;
    }

    GDBusConnection* connection_;
    guint filter_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenCall> calls_;
};

TEST(ReloadAllTimelines, ReachesTheOwnerOfTheExtensionNameWithoutArgumentsOrAReplyExpected) {
    testing::TemporaryXdgHome home;
    testing::PrivateSessionBus bus;
    auto owner = bus.ownName(extensionBundleIdentifier);
    ASSERT_TRUE(owner);
    CallWatcher watcher(owner->connection());

    reloadAllTimelines();

    auto call = watcher.waitForCall();
    ASSERT_TRUE(call) << "no call arrived";
    EXPECT_EQ(call->destination, extensionBundleIdentifier);
    EXPECT_EQ(call->path, "/app/orvel/Orvel/widgets");
    EXPECT_EQ(call->interfaceName, std::string(extensionBundleIdentifier) + ".WidgetCenter");
    EXPECT_EQ(call->member, "ReloadAllTimelines");
    EXPECT_FALSE(call->hasBody);
    EXPECT_TRUE(call->flags & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    EXPECT_TRUE(call->flags & G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
}

TEST(ReloadAllTimelines, NobodyListeningOrNoBusIsNoFailure) {
    testing::TemporaryXdgHome home;
    reloadAllTimelines();  // no bus at all
    testing::PrivateSessionBus bus;
    reloadAllTimelines();  // nobody owns the name
    // The bus still works afterwards: a later owner gets the next call.
    auto owner = bus.ownName(extensionBundleIdentifier);
    ASSERT_TRUE(owner);
    CallWatcher watcher(owner->connection());
    reloadAllTimelines();
    ASSERT_TRUE(watcher.waitForCall());
    EXPECT_EQ(watcher.count(), 1u);
}

}  // namespace
}  // namespace orvel::platform
