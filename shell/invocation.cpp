#include "shell/invocation.hpp"

#include <utility>

namespace rurored::shell {

Reply::Reply(Sink sink) : sink_(std::make_unique<Sink>(std::move(sink))) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (sink_) error("command ended without an answer");
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Reply::~Reply() {
  if (sink_) error("command ended without an answer");
}

void Reply::ok(Value value) {
  answer(std::move(value));
}

void Reply::error(std::string text) {
  answer(std::unexpected(std::move(text)));
}

void Reply::answer(std::expected<Value, std::string> outcome) {
  auto sink = std::move(sink_);
  if (!sink) return;
  try {
    (*sink)(std::move(outcome));
  } catch (...) {
    // The sink belongs to the shell; a failure there must not reach the command body.
  }
}

}  // namespace rurored::shell
