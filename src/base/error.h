// Errors as values: a message with an optional cause, compared by identity for sentinels.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace base {

// An error value. A default-constructed Error means "no error". Copies share the same identity, so
// a sentinel stays recognisable through wrapping (see is()). Immutable; safe to share across
// threads.
class [[nodiscard]] Error {
 public:
  Error() = default;

  // A new error whose text is |message|. Every call makes a new identity.
  static Error New(std::string message);

  // True when this holds an error.
  explicit operator bool() const { return data_ != nullptr; }

  // The full text, causes included ("read config: open x: No such file"). Empty when no error.
  const std::string& message() const;

  // The wrapped cause, or a no-error value for a leaf.
  Error cause() const;

  // True when |target| is this error or one of its causes (identity, not text).
  bool is(const Error& target) const;

 private:
  struct Data {
    std::string text;
    std::shared_ptr<const Data> cause;
  };
  explicit Error(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
  friend Error wrap(std::string_view context, const Error& cause);
  std::shared_ptr<const Data> data_;
};

// "context: cause", with |cause| reachable by is(). Wrapping no error gives no error.
Error wrap(std::string_view context, const Error& cause);

// True when |err| or one of its causes is |target|.
inline bool is(const Error& err, const Error& target) { return err.is(target); }

// A leaf error with |message|.
inline Error errorf(std::string message) { return Error::New(std::move(message)); }

}  // namespace base
