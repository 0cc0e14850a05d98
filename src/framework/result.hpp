// Small success-or-error types used across the framework layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ostravine::fw {

// An error: a human-readable message.
struct Error {
  std::string message;
};

// Either a value of T or an Error.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

  // Only when !ok().
  const Error& error() const { return *error_; }

 private:
  std::optional<T> value_;
  std::optional<Error> error_;
};

// Success or an Error.
class Status {
 public:
  Status() = default;                                // success
  Status(Error error) : error_(std::move(error)) {}  // NOLINT
  static Status success() { return {}; }
  static Status failure(std::string message) { return Error{std::move(message)}; }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only when !ok().
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// Ends the process after a framework-level fatal error: writes "fatal: <message>" and a line feed
// to standard error and exits with status 101, running no further clean-up.
[[noreturn]] void fatal(std::string_view message);

}  // namespace ostravine::fw
