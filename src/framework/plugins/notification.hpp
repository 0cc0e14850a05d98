// The notification plugin: desktop notifications through the session's notification service.
// When no notification service is reachable, permission is "denied" and showing fails with an
// error; nothing crashes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace ostravine::fw::notification {

std::unique_ptr<Plugin> init();

enum class PermissionState { Granted, Denied };

// "granted" / "denied": the page-side names.
const char* permission_name(PermissionState state);

struct Notification {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> icon;  // icon name or file path
};

// Granted when a notification service answers on the session bus. Any thread.
PermissionState permission_state();
bool is_permission_granted();
// There is no prompt on this platform: the answer is permission_state().
PermissionState request_permission();
// Shows the notification; an error when permission is not granted or the service fails.
Status notify(const Notification& notification);

}  // namespace ostravine::fw::notification
