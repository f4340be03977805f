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

// Success without a value answers JSON null, so the page can tell it from an error, which travels
// as text.
Outcome to_outcome(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(nullptr);
}

Outcome to_outcome(std::expected<bool, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(*result);
}

// Passed on as ready JSON text, without being parsed into a `json` value first.
Outcome to_outcome(shell::JsonText text) {
  return shell::Value(std::move(text));
}

// What the command bodies act on.
struct Parts {
  // Both are references, so copying `Parts` into a task copies neither object: the desktop and the
  // engine must outlive every task started with them.
  shell::Desktop& desktop;
  daemon::Daemon& engine;
};

// ---- Inline bodies: run within the handler's call, on the main thread.

using Inline = Outcome (*)(const Parts&, const json& args);

Outcome run_get_snapshot(const Parts& parts, const json&) {
  return to_outcome(get_snapshot(parts.engine));
}

Outcome run_open_admin(const Parts& parts, const json&) {
  return to_outcome(open_admin(parts.desktop));
}

Outcome run_copy_text(const Parts& parts, const json& args) {
  // Decoded before the desktop is touched: a bad argument answers the decoder's error and leaves
  // the clipboard alone.
  auto text = shell::text_arg(args, "copy_text", "text");
  if (!text) return std::unexpected(std::move(text.error()));
  return to_outcome(copy_text(parts.desktop, *text));
}

Outcome run_notice(const Parts&, const json&) {
  return shell::Value(json(std::string(notice())));
}

Outcome run_autostart_enabled(const Parts&, const json&) {
  return to_outcome(autostart_enabled());
}

Outcome run_set_autostart(const Parts&, const json& args) {
  auto on = shell::bool_arg(args, "set_autostart", "on");
  if (!on) return std::unexpected(std::move(on.error()));
  return to_outcome(set_autostart(*on));
}

// ---- Task bodies: coroutines on the async runtime; arguments are decoded there too.

using Task = asio::awaitable<Outcome> (*)(Parts, json args);

// The unused arguments stay in the signature because the table holds every task body as the same
// function pointer type, `Task`.
asio::awaitable<Outcome> run_refresh(Parts parts, json) {
  auto snapshot = co_await refresh(parts.engine);
  co_return to_outcome(snapshot);
}

asio::awaitable<Outcome> run_sign_in(Parts parts, json args) {
  // Two layers: the outer result fails on an argument that does not decode, the inner optional is
  // empty when it was left out, and `sign_in` then takes it as false.
  auto reset_control = shell::optional_bool_arg(args, "sign_in", "resetControl");
  if (!reset_control) co_return std::unexpected(std::move(reset_control.error()));
  auto result = co_await sign_in(parts.engine, *reset_control);
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_rurored(Parts parts, json) {
  auto result = co_await rurored(parts.engine);
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_disconnect(Parts parts, json) {
  auto result = co_await disconnect(parts.engine);
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_log_out(Parts parts, json) {
  auto result = co_await log_out(parts.engine);
  co_return to_outcome(std::move(result));
}

asio::awaitable<Outcome> run_set_exit_node(Parts parts, json args) {
  auto id = shell::text_arg(args, "set_exit_node", "id");
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto result = co_await set_exit_node(parts.engine, std::move(*id));
  co_return to_outcome(std::move(result));
}

using Switch = asio::awaitable<std::expected<void, std::string>> (*)(daemon::Daemon&, bool);

// One body for the on/off commands that differ only in the function called and the name given to
// the argument decoder. Both are template arguments, so each instance is a plain function that
// fits `Task`.
template <Switch body, const std::string_view& name>
asio::awaitable<Outcome> run_switch(Parts parts, json args) {
  auto on = shell::bool_arg(args, name, "on");
  if (!on) co_return std::unexpected(std::move(on.error()));
  auto result = co_await body(parts.engine, *on);
  co_return to_outcome(std::move(result));
}

// These names are objects with static storage because `run_switch` takes its name as a reference
// template argument, which cannot bind to a temporary. The table uses the same objects, so the
// looked-up name and the decoded one cannot drift apart.
constexpr std::string_view SET_ACCEPT_ROUTES = "set_accept_routes";
constexpr std::string_view SET_MAGIC_DNS = "set_magic_dns";
constexpr std::string_view SET_UNATTENDED = "set_unattended";

// ---- The table.

struct Command {
  std::string_view name;
  // `handle` tests this pointer first and, when it is null, starts `task_body` without a further
  // check, so a row must set one of them.
  Inline inline_body = nullptr;  // exactly one of the two
  Task task_body = nullptr;
};

// The size is written out and must grow with the rows: one row too many does not compile, while
// one too few leaves an entry with an empty name and two null bodies. Names must be unique, as the
// first match wins.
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

// Rethrows the exception to get at its type: a `std::runtime_error("boom")` from `refresh` gives
// "command refresh failed: boom", and anything not derived from `std::exception` keeps "unknown
// exception". `failure` must not be null, which `std::rethrow_exception` does not allow.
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

// Answers before it returns, on both paths: an exception becomes an error answer instead of
// leaving through the caller. Only exceptions are logged; an error the body returns just goes to
// the page.
void run_inline(const Parts& parts, Inline body, shell::Invocation& invocation) {
  Outcome outcome;
  try {
    outcome = body(parts, invocation.args);
  } catch (...) {
    outcome = std::unexpected(failure_text(invocation.name, std::current_exception()));
    parts.desktop.log_line(outcome.error());
  }
  invocation.reply.answer(std::move(outcome));
}

// Takes everything by value, since the coroutine outlives the call that started it and may not
// refer to the invocation.
asio::awaitable<void> answer_from_task(Parts parts, Task body, json args,
                                       std::shared_ptr<shell::Reply> reply) {
  auto outcome = co_await body(parts, std::move(args));
  reply->answer(std::move(outcome));
}

// Detached: nothing waits for the task. An exception that escapes it is reported and still
// answers the call; a task that never runs answers through the dropped reply.
void start_task(const Parts& parts, Task body, shell::Invocation& invocation) {
  // Shared by the coroutine, which answers on a normal end, and the completion handler, which
  // answers after an exception. The invocation's own reply is moved from here on.
  auto reply = std::make_shared<shell::Reply>(std::move(invocation.reply));
  shell::Desktop& desktop = parts.desktop;
  // The arguments are moved into the task, but the name is copied into the handler, which may run
  // when the invocation is gone. The handler captures the desktop itself by reference, not the
  // caller's `parts`.
  asio::co_spawn(desktop.runtime(),
                 answer_from_task(parts, body, std::move(invocation.args), reply),
                 [&desktop, reply, name = invocation.name](std::exception_ptr failure) {
                   // No exception means `answer_from_task` reached its end and has already
                   // answered.
                   if (!failure) return;
                   auto text = failure_text(name, failure);
                   // Logged first, because the next line moves the text away.
                   desktop.log_line(text);
                   reply->error(std::move(text));
                 });
}

}  // namespace

// Returns whether the name is in the table, not whether the command succeeded. On true the reply
// has been answered or now belongs to a task; on false the invocation is untouched, so the caller
// can still answer it.
bool handle(shell::Desktop& desktop, daemon::Daemon& engine, shell::Invocation& invocation) {
  const Parts parts{.desktop = desktop, .engine = engine};
  for (const auto& command : COMMANDS) {
    if (command.name != invocation.name) continue;
    if (command.inline_body) {
      run_inline(parts, command.inline_body, invocation);
    } else {
      start_task(parts, command.task_body, invocation);
    }
    return true;
  }
  return false;
}

}  // namespace rurored::commands
