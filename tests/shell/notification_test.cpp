// A desktop notification as the notification service on the session bus receives it.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/services.hpp"
#include "tests/shell/open_bus.hpp"

namespace rurored::shell::gtk {
namespace {

using namespace std::string_literals;

// GDBus checks a call's arguments against these types before it reaches on_call, which can
// therefore unpack Notify's eight arguments without checking them again. A changed type here needs
// the same change in the g_variant_get format there.
constexpr const char* SERVICE_XML =
    "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method></interface></node>";

// The parts of a Notify call that the tests compare; the replaced id, icon, actions and timeout
// are left out.
struct Received {
  std::string app;
  std::string summary;
  std::string body;
  std::string desktop_entry;
  bool operator==(const Received&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print both sides of a failed
// comparison.
void PrintTo(const Received& r, std::ostream* os) {
  *os << '{' << r.app << " | " << r.summary << " | " << r.body << " | " << r.desktop_entry << '}';
}

// The notification service, on a thread and a main context of its own: the caller's call waits
// for its answer. Without capabilities it does not know the call that asks for them.
class NotificationService {
 public:
  // Waits until the service thread has registered its object and asked for the bus name, or failed
  // to connect, so serving() is settled before a test sends anything.
  explicit NotificationService(const std::string& address) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    serving_ = started.get();
  }
  ~NotificationService() {
    // The loop belongs to the service thread, which holds its context, so the quit is queued there
    // and run by the loop itself.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // serve() uses the loop and the context until it returns, so both are released only after the
    // join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  [[nodiscard]] bool serving() const { return serving_; }
  // An empty list and no list differ: the first is answered with zero capabilities, the second
  // with an UnknownMethod error. The lock is needed because on_call reads the value on the service
  // thread.
  void answer_capabilities(std::optional<std::vector<std::string>> capabilities) {
    std::lock_guard lock(mutex_);
    capabilities_ = std::move(capabilities);
  }
  // Returns a copy taken under the lock, so the caller can go through it while the service thread
  // appends more.
  [[nodiscard]] std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // Runs on the service thread. The XML declares two methods, so whatever is not GetCapabilities
  // is handled as Notify.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* service = static_cast<NotificationService*>(data);
    if (std::string_view(method) == "GetCapabilities") {
      std::lock_guard lock(service->mutex_);
      if (!service->capabilities_) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
        return;
      }
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& c : *service->capabilities_) g_variant_builder_add(&list, "s", c.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
      return;
    }
    const gchar *app = nullptr, *summary = nullptr, *body = nullptr;
    GVariant* hints = nullptr;
    // The & formats lend pointers into `parameters`, valid while the invocation lives, so the text
    // is copied into a Received before the answer is sent. The @ format hands out a reference of
    // its own, which is why the hints are unreferenced below. A null skips that argument.
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, nullptr, nullptr, &summary, &body,
                  nullptr, &hints, nullptr);
    const gchar* entry = "";
    // When the hint is missing or is not a string, the lookup leaves `entry` as the empty string.
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    {
      // Stored before the answer goes out: a caller that has waited for its answer then finds the
      // notification in received(). The inner block frees the lock before the reply.
      std::lock_guard lock(service->mutex_);
      service->received_.push_back({app, summary, body, entry});
    }
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  void serve(const std::string& address, std::promise<bool>& ready) {
    // Makes this thread the owner of the context at once, before the loop runs, so a quit from the
    // destructor is queued and not run early, where g_main_loop_run would undo it. It also has to
    // come before the registration, because GDBus delivers calls to the context that is the
    // thread's default at that time.
    g_main_context_push_thread_default(context_);
    GError* raw = nullptr;
    // A private connection, not the shared one of g_bus_get, so closing it at the end affects
    // nobody else.
    Object<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    Error failure(raw);
    guint object = 0;
    if (bus) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(SERVICE_XML, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // Registered before the name is requested, so a call sent to the name as soon as it is owned
      // already finds the object.
      object =
          g_dbus_connection_register_object(bus.get(), "/org/freedesktop/Notifications",
                                            node->interfaces[0], &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(
          bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      ready.set_value(owned != nullptr && object != 0);
      if (owned != nullptr) g_variant_unref(owned);
    } else {
      ready.set_value(false);
    }
    // Runs after a failed connection too: the destructor's quit then has a loop to end in either
    // case.
    g_main_loop_run(loop_);
    if (object != 0) g_dbus_connection_unregister_object(bus.get(), object);
    if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    bus.reset();
    g_main_context_pop_thread_default(context_);
  }

  // Members are initialised in this order, and the loop needs the context. The thread starts in
  // the constructor's body, when the mutex and the list below already exist.
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::thread thread_;
  bool serving_ = false;
  std::optional<std::vector<std::string>> capabilities_;
  std::mutex mutex_;
  std::vector<Received> received_;
};

struct NoticeCase {
  const char* name;
  std::string title;
  std::string body;
  std::string want_summary;
  std::string want_body;
};

// Texts holding a NUL need the s suffix, since a plain literal would be cut at the NUL when made
// into a std::string. Each bad piece becomes one U+FFFD: the body E2 80 is the start of a
// three-byte character and gives one replacement, not two.
const NoticeCase kCases[] = {
    {.name = "as_written",
     .title = "Vevodivo Networking sign-in expires in 3 days",
     .body = "Sign in again to keep <b>laptop</b> connected",
     .want_summary = "Vevodivo Networking sign-in expires in 3 days",
     .want_body = "Sign in again to keep <b>laptop</b> connected"},
    // A bus string ends at its first NUL: a name holding one cut the rest of the text away.
    {.name = "nul_in_body",
     .title = "Sign-in expires",
     .body = "Sign in again to keep a\0b connected: choose"s,
     .want_summary = "Sign-in expires",
     .want_body = "Sign in again to keep a\uFFFDb connected: choose"},
    {.name = "nul_in_title",
     .title = "\0Could not change exit node"s,
     .body = "x\0"s,
     .want_summary = "\uFFFDCould not change exit node",
     .want_body = "x\uFFFD"},
    // A bus string must be well-formed UTF-8, or the call is never made.
    {.name = "ill_formed",
     .title = "a\xFF",
     .body = "\xE2\x80",
     .want_summary = "a\uFFFD",
     .want_body = "\uFFFD"},
};

// Points the session bus variable at a bus started for this one test, and puts the outside value
// back afterwards.
class Notification : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.address()) << "no message bus";
    if (const char* outside = std::getenv("DBUS_SESSION_BUS_ADDRESS")) kept_ = outside;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address()->c_str(), 1);
  }
  void TearDown() override {
    if (kept_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", kept_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

  OpenBus bus_;
  // Empty when the variable was not set at all, in which case TearDown removes it instead of
  // setting it to an empty string.
  std::optional<std::string> kept_;
};

TEST_F(Notification, ReachesTheServiceWhole) {
  // Local to the test, so it leaves the bus before the fixture stops the daemon.
  NotificationService service(*bus_.address());
  ASSERT_TRUE(service.serving());
  std::vector<Received> want;
  for (const NoticeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto sent = send_notification("Vevodivo Rurored", "io.vevodivo.rurored", c.title, c.body);
    ASSERT_TRUE(sent) << sent.error();
    want.push_back({"Vevodivo Rurored", c.want_summary, c.want_body, "io.vevodivo.rurored"});
  }
  // Compares the whole list, so a lost, doubled or reordered notification fails as well as a
  // changed text.
  EXPECT_EQ(service.received(), want);
}

// The body comes in markup. A service that reads none shows it as written: it gets the text.
TEST_F(Notification, BodyInMarkupOnlyToAServiceThatReadsIt) {
  const std::string body_markup = "a &amp; b &lt;c&gt; &quot;d&apos; &amp;amp; &unknown; &";
  // Entities are decoded once: &amp;amp; becomes &amp; and not a bare &. An unknown entity and a
  // lone & stay as they are.
  const std::string body_text = "a & b <c> \"d' &amp; &unknown; &";
  struct Row {
    const char* name;
    std::optional<std::vector<std::string>> capabilities;
    std::string want;
  };
  // A service that fails to answer gets the markup unchanged, while one that answers with an empty
  // list gets the text.
  const Row rows[] = {
      {"reads markup", std::vector<std::string>{"actions", "body", "body-markup"}, body_markup},
      {"reads none", std::vector<std::string>{"body", "persistence"}, body_text},
      {"no capabilities", std::vector<std::string>{}, body_text},
      {"cannot say", std::nullopt, body_markup},
  };
  NotificationService service(*bus_.address());
  ASSERT_TRUE(service.serving());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The same service changes its answer between sends, so a reply remembered from the first row
    // would fail the second.
    service.answer_capabilities(row.capabilities);
    const auto sent = send_notification("Vevodivo Rurored", "io.vevodivo.rurored",
                                        "Could not switch", body_markup);
    ASSERT_TRUE(sent) << sent.error();
    const auto received = service.received();
    ASSERT_FALSE(received.empty());
    // The list grows over the rows, so the latest entry is the one this row sent.
    EXPECT_EQ(received.back().body, row.want);
    EXPECT_EQ(received.back().summary, "Could not switch");
  }
}

}  // namespace
}  // namespace rurored::shell::gtk
