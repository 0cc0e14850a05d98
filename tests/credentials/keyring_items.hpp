// What a Secret Service client other than the broker sees in the keyring: every item with a
// given `account` attribute, with its label, attributes and secret.
#pragma once

#include <string>
#include <vector>

namespace ostravine::credentials::testing {

struct KeyringItem {
  std::string label;
  std::string service;
  std::string account;
  std::string secret;
};

std::vector<KeyringItem> keyring_items(const std::string& account);

}  // namespace ostravine::credentials::testing
