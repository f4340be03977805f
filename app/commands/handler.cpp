// The command table: which names the page may invoke, how their arguments decode, where they run.
#include "app/commands/handler.hpp"

#include <array>
#include <exception>
#include <memory>

#include <asio/co_spawn.hpp>

#include "app/commands/commands.hpp"
#include "shell/command_args.hpp"

namespace rurored::commands {

namespace {

using Outcome = std::expected<shell::Value, std::string>;
using json = nlohmann::json;

Outcome to_outcome(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(nullptr);
}

Outcome to_outcome(std::expected<bool, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(*result);
}

Outcome to_outcome(shell::JsonText text) {
  return shell::Value(std::move(text));
}

daemon::Daemon& engine_of(shell::Desktop& desktop) {
  return desktop.state().get<daemon::Daemon>();
}

// ---- Inline bodies: run within the handler's call, on the main thread.

using Inline = Outcome (*)(shell::Desktop&, const json& args);

Outcome run_get_snapshot(shell::Desktop& desktop, const json&) {
  return to_outcome(get_snapshot(engine_of(desktop)));
}

Outcome run_open_admin(shell::Desktop& desktop, const json&) {
  return to_outcome(open_admin(desktop));
}

Outcome run_copy_text(shell::Desktop& desktop, const json& args) {
  auto text = shell::text_arg(args, "copy_text", "text");
  if (!text) return std::unexpected(std::move(text.error()));
  return to_outcome(copy_text(desktop, *text));
}

Outcome run_notice(shell::Desktop&, const json&) {
  return shell::Value(json(std::string(notice())));
}

Outcome run_autostart_enabled(shell::Desktop&, const json&) {
  return to_outcome(autostart_enabled());
}

Outcome run_set_autostart(shell::Desktop&, const json& args) {
  auto on = shell::bool_arg(args, "set_autostart", "on");
  if (!on) return std::unexpected(std::move(on.error()));
  return to_outcome(set_autostart(*on));
}

// ---- Task bodies: coroutines on the async runtime; arguments are decoded there too.

using Task = asio::awaitable<Outcome> (*)(shell::Desktop&, json args);

asio::awaitable<Outcome> run_refresh(shell::Desktop& desktop, json) {
  auto snapshot = co_await refresh(desktop);
  co_return to_outcome(snapshot);
}

asio::awaitable<Outcome> run_sign_in(shell::Desktop& desktop, json args) {
  auto reset_control = shell::optional_bool_arg(args, "sign_in", "resetControl");
  if (!reset_control) co_return std::unexpected(std::move(reset_control.error()));
  auto result = co_await sign_in(desktop, *reset_control);
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_rurored(shell::Desktop& desktop, json) {
  auto result = co_await rurored(desktop);
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_disconnect(shell::Desktop& desktop, json) {
  auto result = co_await disconnect(desktop);
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_log_out(shell::Desktop& desktop, json) {
  auto result = co_await log_out(engine_of(desktop));
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_set_exit_node(shell::Desktop& desktop, json args) {
  auto& engine = engine_of(desktop);
  auto id = shell::text_arg(args, "set_exit_node", "id");
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto result = co_await set_exit_node(engine, std::move(*id));
  co_return to_outcome(std::move(result));
}

using Switch = asio::awaitable<std::expected<void, std::string>> (*)(daemon::Daemon&, bool);

template <Switch body, const std::string_view& name>
asio::awaitable<Outcome> run_switch(shell::Desktop& desktop, json args) {
  auto& engine = engine_of(desktop);
  auto on = shell::bool_arg(args, name, "on");
  if (!on) co_return std::unexpected(std::move(on.error()));
  auto result = co_await body(engine, *on);
  co_return to_outcome(std::move(result));
}

constexpr std::string_view SET_ACCEPT_ROUTES = "set_accept_routes";
constexpr std::string_view SET_MAGIC_DNS = "set_magic_dns";
constexpr std::string_view SET_UNATTENDED = "set_unattended";

// ---- The table.

struct Command {
  std::string_view name;
  Inline inline_body = nullptr;  // exactly one of the two
  Task task_body = nullptr;
};

constexpr std::array<Command, 15> COMMANDS{{
    {.name = "get_snapshot", .inline_body = run_get_snapshot},
    {.name = "refresh", .task_body = run_refresh},
    {.name = "sign_in", .task_body = run_sign_in},
    {.name = "rurored", .task_body = run_rurored},
    {.name = "disconnect", .task_body = run_disconnect},
    {.name = "log_out", .task_body = run_log_out},
    {.name = "set_exit_node", .task_body = run_set_exit_node},
    {.name = SET_ACCEPT_ROUTES, .task_body = run_switch<set_accept_routes, SET_ACCEPT_ROUTES>},
    {.name = SET_MAGIC_DNS, .task_body = run_switch<set_magic_dns, SET_MAGIC_DNS>},
    {.name = SET_UNATTENDED, .task_body = run_switch<set_unattended, SET_UNATTENDED>},
    {.name = "open_admin", .inline_body = run_open_admin},
    {.name = "copy_text", .inline_body = run_copy_text},
    {.name = "notice", .inline_body = run_notice},
    {.name = "autostart_enabled", .inline_body = run_autostart_enabled},
    {.name = "set_autostart", .inline_body = run_set_autostart},
}};

std::string failure_text(std::string_view name, std::exception_ptr failure) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  return "command " + std::string(name) + " failed: " + what;
}

void run_inline(shell::Desktop& desktop, Inline body, shell::Invocation& invocation) {
  Outcome outcome;
  try {
    outcome = body(desktop, invocation.args);
  } catch (...) {
    outcome = std::unexpected(failure_text(invocation.name, std::current_exception()));
    desktop.log_line(outcome.error());
  }
  invocation.reply.answer(std::move(outcome));
}

asio::awaitable<void> answer_from_task(shell::Desktop& desktop, Task body, json args,
                                       std::shared_ptr<shell::Reply> reply) {
  auto outcome = co_await body(desktop, std::move(args));
  reply->answer(std::move(outcome));
}

// Detached: nothing waits for the task. An exception that escapes it is reported and still
// answers the call; a task that never runs answers through the dropped reply.
void start_task(shell::Desktop& desktop, Task body, shell::Invocation& invocation) {
  auto reply = std::make_shared<shell::Reply>(std::move(invocation.reply));
  asio::co_spawn(desktop.runtime(),
                 answer_from_task(desktop, body, std::move(invocation.args), reply),
                 [&desktop, reply, name = invocation.name](std::exception_ptr failure) {
                   if (!failure) return;
                   auto text = failure_text(name, failure);
                   desktop.log_line(text);
                   reply->error(std::move(text));
                 });
}

}  // namespace

bool handle(shell::Desktop& desktop, shell::Invocation& invocation) {
  for (const auto& command : COMMANDS) {
    if (command.name != invocation.name) continue;
    if (command.inline_body) {
      run_inline(desktop, command.inline_body, invocation);
    } else {
      start_task(desktop, command.task_body, invocation);
    }
    return true;
  }
  return false;
}

}  // namespace rurored::commands
