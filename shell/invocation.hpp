#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/json_text.hpp"

namespace rurored::shell {

class Desktop;

// What a command answers: a JSON value, or JSON text passed on as it is.
using Value = std::variant<nlohmann::json, JsonText>;

// The answer to one command call: completed exactly once, from any thread. A reply dropped
// unanswered answers an error, so the page's call never hangs.
class Reply {
 public:
  using Sink = std::function<void(std::expected<Value, std::string>)>;

  Reply() = default;
  explicit Reply(Sink sink);
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void ok(Value value);
  void error(std::string text);
  void answer(std::expected<Value, std::string> outcome);
  [[nodiscard]] bool answered() const { return !sink_; }

 private:
  std::unique_ptr<Sink> sink_;
};

// One call of a command from the page.
struct Invocation {
  std::string name;
  nlohmann::json args = nlohmann::json::object();  // always an object; absent arguments are {}
  Reply reply;
};

// The application's command handler, called on the main thread for every command that is not
// the shell's own. Returns false, leaving the reply untouched, for a name it does not know; the
// shell then answers "Command {} not found".
using CommandHandler = std::function<bool(Desktop&, Invocation&)>;

}  // namespace rurored::shell
