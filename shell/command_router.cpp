#include "shell/command_router.hpp"

#include <exception>

#include "shell/command_args.hpp"

namespace rurored::shell {
namespace {

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// The largest integer a page's number holds exactly: an id above it would come back to the page,
// in a dispatch, as another number that names no handler of its.
constexpr std::uint64_t PAGE_INTEGER_MAX = (std::uint64_t{1} << 53) - 1;

// A non-negative integer member of the arguments that the page can be given back exactly, or an
// error naming it.
std::expected<std::uint64_t, std::string> id_arg(const nlohmann::json& args, const char* key,
                                                 std::string_view command) {
  auto it = args.find(key);
  // Integers above 2^63 - 1 read as unsigned only, so the sign is asked of the signed ones alone.
  if (it == args.end() || !it->is_number_integer() ||
      (!it->is_number_unsigned() && it->get<std::int64_t>() < 0)) {
    return std::unexpected(argument_error(command, key, "expected a non-negative integer"));
  }
  const auto id = it->get<std::uint64_t>();
  if (id > PAGE_INTEGER_MAX) {
    return std::unexpected(argument_error(command, key, "expected an integer of at most 2^53 - 1"));
  }
  return id;
}

}  // namespace

CommandRouter::CommandRouter(std::shared_ptr<const Authority> authority, std::string version,
                             CommandHandler handler)
    : authority_(authority ? std::move(authority)
                           : std::make_shared<const Authority>(ResolvedPermissions{})),
      version_(std::move(version)),
      handler_(std::move(handler)) {}

void CommandRouter::route(Desktop& desktop, Invocation invocation, const Caller& caller,
                          EventHub& events,
                          const std::function<void(const Dispatch&)>& dispatch) const {
  try {
    route_checked(desktop, invocation, caller, events, dispatch);
  } catch (const std::exception& failure) {
    invocation.reply.error("command " + invocation.name + " failed: " + failure.what());
  } catch (...) {
    invocation.reply.error("command " + invocation.name + " failed");
  }
  // Whatever path was taken, an untouched reply is answered when `invocation` goes away.
}

void CommandRouter::route_checked(Desktop& desktop, Invocation& invocation, const Caller& caller,
                                  EventHub& events,
                                  const std::function<void(const Dispatch&)>& dispatch) const {
  if (auto allowed = authority_->check(invocation.name, caller); !allowed) {
    invocation.reply.error(std::move(allowed.error()));
    return;
  }
  if (is_shell_command(invocation.name)) {
    serve_shell_command(invocation, events, dispatch);
    return;
  }
  if (!handler_ || !handler_(desktop, invocation)) {
    if (!invocation.reply.answered()) invocation.reply.error(not_found(invocation.name));
  }
}

void CommandRouter::serve_shell_command(
    Invocation& invocation, EventHub& events,
    const std::function<void(const Dispatch&)>& dispatch) const {
  const auto& name = invocation.name;
  const auto& args = invocation.args;
  if (name == "plugin:app|version") {
    invocation.reply.ok(version_);
  } else if (name == "plugin:event|listen") {
    auto event = text_arg(args, name, "event");
    auto handler = id_arg(args, "handler", name);
    if (!event) return invocation.reply.error(event.error());
    if (!handler) return invocation.reply.error(handler.error());
    auto listened = events.listen(std::move(*event), *handler);
    invocation.reply.ok(listened.event_id);
    for (const auto& queued : listened.dispatches) dispatch(queued);
  } else if (name == "plugin:event|unlisten") {
    auto event = text_arg(args, name, "event");
    auto id = id_arg(args, "eventId", name);
    if (!event) return invocation.reply.error(event.error());
    if (!id) return invocation.reply.error(id.error());
    events.unlisten(*event, *id);
    invocation.reply.ok(nullptr);
  } else {
    invocation.reply.error(not_found(name));
  }
}

}  // namespace rurored::shell
