/*
 * Builds errors as immutable linked nodes: wrapping adds a node that holds the full joined text,
 * and is() compares node addresses down the chain.
 */
#include "base/error.h"

namespace base {

Error Error::New(std::string message) {
  return Error(std::make_shared<const Data>(Data{std::move(message), nullptr}));
}

const std::string& Error::message() const {
  // Static, so the returned reference outlives the call.
  static const std::string kEmpty;
  return data_ ? data_->text : kEmpty;
}

Error Error::cause() const { return data_ ? Error(data_->cause) : Error(); }

bool Error::is(const Error& target) const {
  // A no-error target matches only a no-error value.
  if (!target.data_) return !data_;
  for (const Data* d = data_.get(); d; d = d->cause.get()) {
    if (d == target.data_.get()) return true;
  }
  return false;
}

Error wrap(std::string_view context, const Error& cause) {
  if (!cause) return cause;
  std::string text(context);
  text += ": ";
  text += cause.message();
  return Error(std::make_shared<const Error::Data>(Error::Data{std::move(text), cause.data_}));
}

}  // namespace base
