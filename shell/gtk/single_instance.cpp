/*
 * Decides at launch whether this process serves later launches or hands its command line to the
 * one that does. `acquire` connects, registers the object and asks for the name, and the bus's
 * answer picks the outcome. On the serving side `on_method_call` unpacks a call and asks the bus
 * for the sender's user, then `on_caller_user` answers it and runs the callback if the user
 * matches. `release` and `reclaim` give up and retake the name while the object stays registered.
 */
#include "shell/gtk/single_instance.hpp"

#include <unistd.h>

#include <climits>
#include <memory>

#include "base/utf8.hpp"
#include "shell/bus_names.hpp"

namespace rurored::shell::gtk {
namespace {

constexpr const char* INTERFACE = "org.SingleInstance.DBus";
// The interface name here must equal INTERFACE, and the argument types must match the "(ass)" that
// `acquire` sends and the "(as&s)" that `on_method_call` reads.
constexpr const char* INTROSPECTION =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'>"
    "<arg type='as' name='argv' direction='in'/><arg type='s' name='cwd' direction='in'/>"
    "</method></interface></node>";
// Without this flag a second process would wait in the bus's queue and be given the name when the
// first one ends, with `owned_` still false.
constexpr guint32 DO_NOT_QUEUE = 4;
constexpr guint32 PRIMARY_OWNER = 1;
constexpr guint32 ALREADY_OWNER = 4;
constexpr int HAND_OVER_TIMEOUT_MS = 5000;

// A later launch's call, held while the bus says which user made it.
struct PendingCall {
  // Weak, because the guard can be destroyed while the bus is being asked; the call is then still
  // answered, but nothing runs.
  std::weak_ptr<const SingleInstance::Callback> callback;
  GDBusMethodInvocation* invocation;  // answered exactly once, then gone
  std::vector<std::string> argv;
  std::string cwd;
};

// The bus's answer about the caller: only our own user may hand over. The session bus admits only
// our user anyway; this holds on a bus configured to admit others too.
void on_caller_user(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the pointer `on_method_call` gave away, so that both returns free it.
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
  Error failure(raw);
  guint32 uid = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
  }
  // The null test can't be left to the uid: a failed lookup leaves it 0, which would match a
  // process running as root. The reply is already released here and only compared with null.
  if (reply == nullptr || uid != ::geteuid()) {
    g_dbus_method_invocation_return_dbus_error(call->invocation,
                                               "org.freedesktop.DBus.Error.AccessDenied",
                                               "only the same user may hand over");
    return;
  }
  // Answered before the callback runs, so the waiting launch isn't held up by it. The locked
  // pointer then keeps the callback alive even if it destroys the guard.
  g_dbus_method_invocation_return_value(call->invocation, nullptr);
  if (auto callback = call->callback.lock(); callback && *callback) {
    (*callback)(std::move(call->argv), std::move(call->cwd));
  }
}

// The working directory as valid UTF-8; empty when it cannot be read.
std::string current_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  // Cuts the buffer at the first NUL: "/home" leaves 5 characters instead of PATH_MAX.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return utf8::lossy(buffer);
}

}  // namespace

SingleInstance::~SingleInstance() {
  // The registration carries `this` as its user data, so it must not outlive the guard.
  if (connection_ && registration_ != 0) {
    g_dbus_connection_unregister_object(connection_.get(), registration_);
  }
}

SingleInstance::Outcome SingleInstance::acquire(const std::string& identifier,
                                                const std::vector<std::string>& argv,
                                                Callback callback, std::string& error) {
  Error failure;
  GError* raw = nullptr;
  connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  failure.reset(raw);
  if (!connection_) {
    error = "no session bus: " + message_of(failure);
    return Outcome::unguarded;
  }
  name_ = single_instance_name(identifier);
  const auto path = single_instance_object_path(name_);
  // Set before the object is registered, since `on_method_call` takes its weak reference from
  // here.
  callback_ = std::make_shared<const Callback>(std::move(callback));

  // Serve the interface before owning the name, so that no call finds the object missing.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  raw = nullptr;
  registration_ = g_dbus_connection_register_object(
      connection_.get(), path.c_str(), node->interfaces[0], &vtable, this, nullptr, &raw);
  // The registration holds its own reference to the interface description, so the node can go,
  // whether or not registering worked.
  g_dbus_node_info_unref(node);
  failure.reset(raw);
  if (registration_ == 0) {
    error = "cannot serve " + path + ": " + message_of(failure);
    return Outcome::unguarded;
  }

  const auto answer = request_name(error);
  if (!answer) return Outcome::unguarded;
  // ALREADY_OWNER means this same connection holds the name, not another process, so it counts as
  // primary too.
  if (*answer == PRIMARY_OWNER || *answer == ALREADY_OWNER) {
    owned_ = true;
    return Outcome::primary;
  }

  // Another process holds the name: hand it our arguments, whatever comes of it.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  // Arguments can be any bytes but a GVariant string must be UTF-8, so a bad byte is replaced
  // rather than passed on. The builder copies the text before the temporary goes.
  for (const auto& arg : argv) g_variant_builder_add(&args, "s", utf8::lossy(arg).c_str());
  const auto cwd = current_directory();
  raw = nullptr;
  // Blocks until the owner has checked our user and answered, or until the timeout.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), name_.c_str(), path.c_str(), INTERFACE, "ExecuteCallback",
      g_variant_new("(ass)", &args, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      HAND_OVER_TIMEOUT_MS, nullptr, &raw);
  failure.reset(raw);
  if (reply != nullptr) {
    g_variant_unref(reply);
  } else {
    // The outcome is the same as after a success; only `error` tells the two apart.
    error = "hand-over to the running instance failed: " + message_of(failure);
  }
  return Outcome::handed_over;
}

std::optional<guint32> SingleInstance::request_name(std::string& error) const {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name_.c_str(), DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
  Error failure(raw);
  // Only a failed call gives nullopt. A name held by another process is an ordinary answer, which
  // the callers judge.
  if (reply == nullptr) {
    error = "cannot own " + name_ + ": " + message_of(failure);
    return std::nullopt;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  return answer;
}

void SingleInstance::release() {
  if (!connection_ || !owned_) return;
  // The flags change before the call and its result is ignored. If the bus never let the name go,
  // `reclaim` gets ALREADY_OWNER and sets `owned_` again.
  owned_ = false;
  released_ = true;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", name_.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

void SingleInstance::reclaim() {
  if (!released_) return;
  // Cleared before asking, so one release allows one attempt: if it fails, both flags are false
  // and further calls of either method do nothing.
  released_ = false;
  std::string ignored;
  const auto answer = request_name(ignored);
  owned_ = answer && (*answer == PRIMARY_OWNER || *answer == ALREADY_OWNER);
}

void SingleInstance::on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*,
                                    const gchar*, const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer self) {
  auto* guard = static_cast<SingleInstance*>(self);
  if (g_strcmp0(method, "ExecuteCallback") != 0) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
    return;
  }
  GVariantIter* iter = nullptr;
  const gchar* cwd = nullptr;
  // The iterator is allocated and must be freed, while "&s" borrows from `parameters`. Both values
  // are copied into strings because they are used after this handler has returned.
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  std::vector<std::string> argv;
  const gchar* arg = nullptr;
  while (g_variant_iter_next(iter, "&s", &arg)) argv.emplace_back(arg);
  g_variant_iter_free(iter);
  auto* call = new PendingCall{.callback = guard->callback_,
                               .invocation = invocation,
                               .argv = std::move(argv),
                               .cwd = std::string(cwd != nullptr ? cwd : "")};
  // Asynchronous, so the main loop keeps running meanwhile. `on_caller_user` is called on failure
  // too, so the call is answered and freed either way.
  g_dbus_connection_call(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixUser", g_variant_new("(s)", sender != nullptr ? sender : ""),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_caller_user, call);
}

}  // namespace rurored::shell::gtk
