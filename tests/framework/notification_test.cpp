// The notification plugin against the session bus: with a notification service of the test's own
// (run under dbus-run-session), and with no bus at all (FW_EXPECT_NO_SERVICE).
#include "framework/plugins/notification.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notifications_interface.hpp"

namespace fw = ostravine::fw;
namespace notification = ostravine::fw::notification;

namespace {

// A minimal notification service on its own thread and connection.
class FakeService {
 public:
  // Starts the service thread, then polls every 10 ms until serve() has registered the object and
  // asked for the bus name, so a test that constructs a FakeService calls the plugin only after
  // the service has been set up.
  FakeService() {
    thread_ = std::thread([this] { serve(); });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Quitting the loop returns serve() from g_main_loop_run so that it releases its connection,
  // node info and context; join waits for that, so the thread is done with this object before its
  // members go.
  ~FakeService() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  // Returns a copy taken under the mutex, because Notify calls append to the list on the service
  // thread while the test thread reads it.
  std::vector<std::pair<std::string, std::string>> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // Handles every method call on the exported object; data is the FakeService pointer given at
  // registration.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<FakeService*>(data);
    std::string name = method;
    if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "Notify") {
      const gchar *summary = nullptr, *body = nullptr;
      // Children 3 and 4 of the Notify arguments are taken as summary and body; "&s" borrows the
      // strings from params, so they are copied into received_ before the call returns.
      g_variant_get_child(params, 3, "&s", &summary);
      g_variant_get_child(params, 4, "&s", &body);
      {
        std::lock_guard lock(self->mutex_);
        self->received_.emplace_back(summary, body);
      }
      // Every notification is answered with id 1.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else {
      // Any other method of the interface gets an empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void serve() {
    // A new context pushed as this thread's default makes the connection's method calls dispatch
    // on this thread's loop rather than on the test's thread.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(ostravine::test::kNotificationsInterfaceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so calls that arrive once the name is
    // owned find a handler.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    // Set after the RequestName call returns, whether or not it produced a reply; the
    // constructor's wait ends here.
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(info);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  std::atomic<bool> ready_{false};
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> received_;
};

}  // namespace

TEST(Notification, WithoutAServiceItIsDeniedAndShowingFails) {
  // Both tests are built into one binary and run in two environments; this variable picks which of
  // them applies.
  if (!std::getenv("FW_EXPECT_NO_SERVICE")) GTEST_SKIP() << "runs in the no-bus configuration";
  EXPECT_EQ(notification::permission_state(), notification::PermissionState::Denied);
  EXPECT_FALSE(notification::is_permission_granted());
  EXPECT_EQ(notification::request_permission(), notification::PermissionState::Denied);
  EXPECT_STREQ(notification::permission_name(notification::request_permission()), "denied");
  EXPECT_FALSE(notification::notify({"Title", "Body", std::nullopt}).ok());
}

TEST(Notification, WithAServiceItIsGrantedAndShows) {
  if (std::getenv("FW_EXPECT_NO_SERVICE")) GTEST_SKIP() << "runs under dbus-run-session";
  FakeService service;
  // Granted here depends on the FakeService above owning the notification name on the session bus.
  EXPECT_EQ(notification::permission_state(), notification::PermissionState::Granted);
  EXPECT_STREQ(notification::permission_name(notification::request_permission()), "granted");
  fw::Status shown = notification::notify({"Build finished", "All tests passed", std::nullopt});
  ASSERT_TRUE(shown.ok()) << shown.error().message;
  // Exactly one Notify is expected, carrying the summary and body passed to notify().
  EXPECT_EQ(
      service.received(),
      (std::vector<std::pair<std::string, std::string>>{{"Build finished", "All tests passed"}}));
}
