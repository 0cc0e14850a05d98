/*
 * Wraps libnotify behind one mutex. The plugin's setup records the product name used when
 * libnotify is initialised, and on_exit tears libnotify down. Permission is probed by asking the
 * notification service for its server info, so a missing service reads as denied. notify runs that
 * probe before it builds and shows a notification, then drops its own reference to it.
 */
#include "framework/plugins/notification.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace ostravine::fw::notification {

namespace {

// Serialises every libnotify call and every read or write of g_app_name.
std::mutex g_mutex;
// The name given to notify_init. Setup replaces it with the product name when that is non-empty.
std::string g_app_name = "application";

// Initialises libnotify once; false when it cannot be.
bool ensure_init() {
  if (notify_is_initted()) return true;
  return notify_init(g_app_name.c_str());
}

class NotificationPlugin : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  Status setup(App& app, Extensions&) override {
    std::lock_guard lock(g_mutex);
    const auto& config = app.context().config;
    if (!config.product_name.empty()) g_app_name = config.product_name;
    // notify_init does not run again once libnotify is initialised, so the new name has to be
    // pushed explicitly.
    if (notify_is_initted()) notify_set_app_name(g_app_name.c_str());
    return {};
  }
  void on_exit(App&) override {
    std::lock_guard lock(g_mutex);
    if (notify_is_initted()) notify_uninit();
  }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<NotificationPlugin>(); }

const char* permission_name(PermissionState state) {
  return state == PermissionState::Granted ? "granted" : "denied";
}

PermissionState permission_state() {
  std::lock_guard lock(g_mutex);
  if (!ensure_init()) return PermissionState::Denied;
  // The server's strings are freed whether or not the call succeeds. Only the success flag is
  // used.
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
  // Asks the notification service on the session bus; fails when there is none.
  bool ok = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return ok ? PermissionState::Granted : PermissionState::Denied;
}

bool is_permission_granted() { return permission_state() == PermissionState::Granted; }

PermissionState request_permission() { return permission_state(); }

Status notify(const Notification& n) {
  // The probe takes the non-recursive mutex itself, so it has to finish before the lock below is
  // taken.
  if (!is_permission_granted()) return Status::failure("notification permission not granted");
  std::lock_guard lock(g_mutex);
  NotifyNotification* notification = notify_notification_new(
      n.title.c_str(), n.body ? n.body->c_str() : nullptr, n.icon ? n.icon->c_str() : nullptr);
  GError* error = nullptr;
  bool ok = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (!ok) {
    // The message is copied out before the GError is freed.
    std::string message = error ? error->message : "the notification could not be shown";
    if (error) g_error_free(error);
    return Status::failure(message);
  }
  return {};
}

}  // namespace ostravine::fw::notification
