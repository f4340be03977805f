// Writes a stream of status texts as the shell delivers them to a page: each text through the
// edit maker and the event hub, and the `payload` and `runs` the page's dispatch is called with.
// The page's tests apply them (ui/tests/shellEdits.test.ts) and compare with the texts.
//
// Usage: status_edit_stream <directory> <seed> <steps>. Writes <n>.text (what the page must
// rebuild), <n>.payload and <n>.runs for each delivery n, counted from 0, and index.json.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "localapi/json_text.hpp"
#include "shell/event_hub.hpp"
#include "shell/event_listeners.hpp"
#include "shell/page_scripts.hpp"
#include "shell/text_edit.hpp"

namespace rurored::shell {
namespace {

constexpr std::size_t kLongMessage = 200 * 1024;

struct Peer {
  int number = 0;
  std::string id;
  std::string name;
  bool online = true;
  int seen = 0;
};

// Pieces of names: characters of one to four bytes, the brackets the edit cuts at, what JSON
// escapes, and bytes that are not UTF-8, which the writer turns into U+FFFD.
const char* const kFragments[] = {
    "host",      "-",   "Zoë",  "東京",         "😀",    "𝄞x",           "}",    "{",
    "\"",        "\\",  "\x7f", "\xe2\x80\xa8", "\x01", "\xed\xa0\x80", "\xff", "\xc3",
    "__proto__", "},{", "\":",  "1e400",
};

class Stream {
 public:
  explicit Stream(unsigned seed) : random_(seed) {
    for (int n = 0; n < 1200; ++n) peers_.push_back(fresh());
  }

  // The next status text: mostly the last one with a few devices changed, now and then one
  // much changed, the same again, one too short for an edit, or one the page fetches.
  std::string next() {
    const auto pick = below(100);
    if (pick < 4) {
      for (auto& peer : peers_) peer = fresh();
      ++version_;
    } else if (pick < 8) {
      // the same text again
    } else if (pick < 11) {
      return text(std::min<std::size_t>(peers_.size(), 5));
    } else if (pick < 15) {
      // one with a long health message: above the size the page fetches
      return text(peers_.size(), std::string(kLongMessage, '}') + "😀 " + std::to_string(pick));
    } else {
      const auto changes = 1 + below(12);
      for (std::size_t i = 0; i < changes && !peers_.empty(); ++i) change();
      ++version_;
    }
    return text(peers_.size());
  }

 private:
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  std::string name() {
    std::string out;
    const auto count = 1 + below(5);
    for (std::size_t i = 0; i < count; ++i) out += kFragments[below(std::size(kFragments))];
    return out;
  }

  Peer fresh() {
    const int number = next_id_++;
    return {.number = number, .id = "n" + std::to_string(number), .name = name()};
  }

  void change() {
    auto& peer = peers_[below(peers_.size())];
    switch (below(6)) {
      case 0:
        peer.online = !peer.online;
        break;
      case 1:
        peer.name = name();
        break;
      case 2:
        peer.seen = static_cast<int>(below(1000));
        break;
      case 3:
        peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(below(peers_.size())));
        break;
      case 4:
        peers_.insert(peers_.begin() + static_cast<std::ptrdiff_t>(below(peers_.size() + 1)),
                      fresh());
        break;
      case 5: {
        // a block of devices moved, as a change of names reorders them
        const auto from = below(peers_.size());
        const auto to = below(peers_.size());
        std::rotate(peers_.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                    peers_.begin() + static_cast<std::ptrdiff_t>((from + to) / 2),
                    peers_.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
        break;
      }
    }
  }

  std::string text(std::size_t count, std::string_view health = {}) {
    localapi::JsonWriter out(count * 160);
    out.begin_object().key("state").string("connected").key("version").integer(version_);
    out.key("peers").begin_array();
    for (std::size_t i = 0; i < count; ++i) {
      const auto& peer = peers_[i];
      out.begin_object().key("id").string(peer.id).key("name").string(peer.name);
      out.key("online").boolean(peer.online).key("seen").integer(peer.seen);
      out.key("ips")
          .begin_array()
          .string("100.64." + std::to_string(peer.number / 250 % 250) + "." +
                  std::to_string(peer.number % 250))
          .end_array();
      out.end_object();
    }
    out.end_array().key("health").begin_array();
    if (!health.empty()) out.string(health);
    out.end_array().end_object();
    return out.take();
  }

  std::mt19937 random_;
  std::vector<Peer> peers_;
  int next_id_ = 0;
  int version_ = 0;
};

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Texts above this go to the page as a number it fetches them by; the usual ones are below.
constexpr std::size_t kFetchAbove = 160 * 1024;
static_assert(kLongMessage > kFetchAbove);

// Every delivery in order: its files, and in index.json the page (counted from 1, a new one for
// each load), the page's handler it goes to and the number it fetches the text by, if any.
class Deliveries {
 public:
  explicit Deliveries(std::filesystem::path directory) : directory_(std::move(directory)) {}
  ~Deliveries() { write(directory_ / "index.json", index_ + "]"); }
  Deliveries(const Deliveries&) = delete;
  Deliveries& operator=(const Deliveries&) = delete;

  void add(const Dispatch& delivery, int page, EventHub& hub) {
    const auto sent = dispatch_texts(delivery);
    const auto stem = (directory_ / std::to_string(count_++)).string();
    // Taken as the page's fetch takes it.
    const auto text =
        delivery.text_id != 0 ? hub.take_text(delivery.text_id) : delivery.payload.text;
    write(stem + ".text", text ? *text : std::string());  // none: the page's test fails
    write(stem + ".payload", sent.payload);
    write(stem + ".runs", sent.runs);
    index_ += (index_.size() > 1 ? "," : "") + std::string(R"({"page":)") + std::to_string(page) +
              R"(,"handler":)" + std::to_string(delivery.handler) + R"(,"text":)" +
              std::to_string(delivery.text_id) + "}";
  }

 private:
  std::filesystem::path directory_;
  int count_ = 0;
  std::string index_ = "[";
};

// The texts as the engine gives them, while the window loads its page again, the page ends its
// subscription and subscribes again, or the page is let go and loaded later.
int run(const std::filesystem::path& directory, unsigned seed, int steps) {
  constexpr std::string_view kEvent = "status-changed";
  EventListeners listeners;
  EventHub hub(EVENT_QUEUE_LIMIT, &listeners, kFetchAbove);
  TextEdits edits;
  Stream stream(seed);
  Deliveries out(directory);
  std::mt19937 random(seed + 1000);
  int page = 0;
  std::uint64_t handler = 0;
  std::optional<std::uint64_t> subscription;
  bool gone = false;  // let go, not loaded again yet
  const auto load = [&] {
    gone = false;
    hub.load_requested();
    hub.load_started();
    ++page;
    handler = 0;
    subscription.reset();
  };
  const auto listen = [&] {
    auto listened = hub.listen(std::string(kEvent), ++handler);
    subscription = listened.event_id;
    for (const auto& delivery : listened.dispatches) out.add(delivery, page, hub);
  };
  load();
  listen();
  std::shared_ptr<const std::string> last;
  for (int n = 0; n < steps; ++n) {
    switch (std::uniform_int_distribution(0, 24)(random)) {
      case 0:  // loaded again; the new page subscribes before the next text
        load();
        listen();
        break;
      case 1:  // loaded again; the new page subscribes later
        load();
        break;
      case 2:  // the page ends its subscription for a while
        if (subscription) hub.unlisten(kEvent, *subscription);
        subscription.reset();
        break;
      case 3:  // the page is let go
        hub.page_ended();
        subscription.reset();
        gone = true;
        break;
      default:
        break;
    }
    auto made = stream.next();
    // Now and then the very text given before, as an engine that stores its snapshot gives it.
    auto text = last && *last == made && n % 2 == 0
                    ? last
                    : std::make_shared<const std::string>(std::move(made));
    auto edit = edits.next(text, listeners.any(kEvent));
    for (const auto& delivery : hub.emit(kEvent, JsonText(text, std::move(edit)))) {
      out.add(delivery, page, hub);
    }
    last = std::move(text);
    // A page subscribes again a little later; one that was let go is loaded first.
    if (!subscription && std::uniform_int_distribution(0, 2)(random) == 0) {
      if (gone) load();
      listen();
    }
  }
  return 0;
}

}  // namespace
}  // namespace rurored::shell

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: status_edit_stream <directory> <seed> <steps>\n", stderr);
    return 2;
  }
  return rurored::shell::run(argv[1], static_cast<unsigned>(std::stoul(argv[2])),
                             std::stoi(argv[3]));
}
