// Key-expiry notices: days and the stored record to notices and the record afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "app/daemon/daemon.hpp"
#include "app/daemon/key_expiry.hpp"
#include "engine_fakes.hpp"
#include "tests/support/virtual_clock.hpp"

namespace rurored {
namespace {

using engine_testing::FakeRunner;
using testing::RecordingShell;
using testing::VirtualClock;
namespace fs = std::filesystem;

const localapi::types::Instant kExpiry{1'900'000'000, 500'000'000};
const std::string kExpiryText = "2030-03-17T17:46:40.500Z";
const std::string kBody =
    "Sign in again to keep laptop connected: choose \"Re-authenticate\u2026\" in the Vevodivo "
    "menu or the Vevodivo Rurored window.";

struct Fixture {
  asio::io_context context;
  RecordingShell shell;
  VirtualClock clock{context};
  FakeRunner runner;
  conflict::Probe probe{runner, clock};
  daemon::Daemon daemon{localapi::Client("/nonexistent"), shell, clock, probe,
                        context.get_executor()};
  fs::path root;
  fs::path file;
  std::string name = "laptop";  // the device's

  Fixture() {
    char pattern[] = "/tmp/rurored-expiry-XXXXXX";
    root = ::mkdtemp(pattern);
    shell.data_dir = root / "share" / "io.vevodivo.rurored";
    file = *shell.data_dir / "key-expiry.json";
  }
  ~Fixture() {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }

  void write(const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  std::string read() {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void check(std::int64_t days, daemon::ConnState state = daemon::ConnState::Ruroreded,
             localapi::types::Instant expiry = kExpiry) {
    daemon::Snapshot snapshot;
    snapshot.state = state;
    snapshot.device = daemon::Device{.name = name,
                                     .dnsName = "laptop.net",
                                     .ips = {},
                                     .os = "linux",
                                     .keyExpiry = expiry,
                                     .keyExpiryDays = days};
    daemon::check_key_expiry(daemon, snapshot);
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& n : shell.notices) out.push_back(n.title);
    return out;
  }
};

std::string record(const std::string& notified) {
  return "{\"expiry\":\"" + kExpiryText + "\",\"notified\":" + notified + "}";
}

struct StageCase {
  const char* name;
  std::optional<std::string> file_before;
  std::vector<std::int64_t> days;  // one check per entry
  std::vector<std::string> titles;
  std::string file_after;
};

void PrintTo(const StageCase& row, std::ostream* os) {
  *os << row.name;
}

const StageCase kStages[] = {
    // The first check of a stage announces it, the rest of the stage is quiet.
    {.name = "stage_14",
     .file_before = std::nullopt,
     .days = {10, 9, 4},
     .titles = {"Vevodivo Networking sign-in expires in 10 days"},
     .file_after = record("14")},
    {.name = "then_3_then_1",
     .file_before = record("14"),
     .days = {3, 2, 1},
     .titles = {"Vevodivo Networking sign-in expires in 3 days",
                "Vevodivo Networking sign-in expires tomorrow"},
     .file_after = record("1")},
    // Only the current stage is ever announced.
    {.name = "first_run_at_2",
     .file_before = std::nullopt,
     .days = {2},
     .titles = {"Vevodivo Networking sign-in expires in 2 days"},
     .file_after = record("3")},
    // The clock set back does not bring an earlier stage back.
    {.name = "clock_set_back",
     .file_before = record("1"),
     .days = {10},
     .titles = {},
     .file_after = record("1")},
    {.name = "notified_null",
     .file_before = record("null"),
     .days = {10},
     .titles = {"Vevodivo Networking sign-in expires in 10 days"},
     .file_after = record("14")},
    {.name = "notified_zero",
     .file_before = record("0"),
     .days = {10, 2, 1},
     .titles = {},
     .file_after = record("0")},
    {.name = "out_of_range",
     .file_before = std::nullopt,
     .days = {0, 15, -3},
     .titles = {},
     .file_after = ""},
    {.name = "not_json",
     .file_before = "garbage",
     .days = {5},
     .titles = {"Vevodivo Networking sign-in expires in 5 days"},
     .file_after = record("14")},
    // An object without the keys is a record with both fields absent.
    {.name = "other_keys",
     .file_before = R"({"x":1})",
     .days = {5},
     .titles = {"Vevodivo Networking sign-in expires in 5 days"},
     .file_after = record("14")},
    // Either key order, any offset, and the array form read the same.
    {.name = "reordered_offset",
     .file_before = R"({"notified":14,"expiry":"2030-03-17T19:46:40.5+02:00"})",
     .days = {5},
     .titles = {},
     .file_after = R"({"notified":14,"expiry":"2030-03-17T19:46:40.5+02:00"})"},
    {.name = "array_form",
     .file_before = "[\"" + kExpiryText + "\",3]",
     .days = {3},
     .titles = {},
     .file_after = "[\"" + kExpiryText + "\",3]"},
    // A repeated key makes the record unreadable.
    {.name = "repeated_key",
     .file_before = R"({"notified":1,"notified":1,"expiry":null})",
     .days = {12},
     .titles = {"Vevodivo Networking sign-in expires in 12 days"},
     .file_after = record("14")},
    // Another expiry starts the stages over.
    {.name = "other_expiry",
     .file_before = R"({"expiry":"2030-03-17T17:46:41.500Z","notified":1})",
     .days = {12},
     .titles = {"Vevodivo Networking sign-in expires in 12 days"},
     .file_after = record("14")},
};

class StageTest : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageTest, AnnouncesEachStageOnce) {
  const StageCase& c = GetParam();
  Fixture f;
  if (c.file_before) f.write(*c.file_before);
  for (const auto d : c.days) f.check(d);
  EXPECT_EQ(f.titles(), c.titles);
  EXPECT_EQ(f.read(), c.file_after);
  for (const auto& notice : f.shell.notices) EXPECT_EQ(notice.body, kBody);
}

INSTANTIATE_TEST_SUITE_P(KeyExpiry, StageTest, ::testing::ValuesIn(kStages),
                         [](const auto& row) { return std::string(row.param.name); });

// What may sit where the record should be. None of it is a record, so the stage is announced; and
// the check neither blocks nor reads without bound.
enum class Squatter { Fifo, LinkToDevZero, Oversized, Directory };

struct SquatterCase {
  const char* name;
  Squatter squatter;
};

void PrintTo(const SquatterCase& row, std::ostream* os) {
  *os << row.name;
}

const SquatterCase kSquatters[] = {
    // Opening a FIFO for reading would wait for a writer forever.
    {.name = "fifo", .squatter = Squatter::Fifo},
    // Reading a device to its end never ends; the memory runs out first.
    {.name = "link_to_dev_zero", .squatter = Squatter::LinkToDevZero},
    // A record that covers the stage, padded past the size limit: not read at all.
    {.name = "oversized", .squatter = Squatter::Oversized},
    {.name = "directory", .squatter = Squatter::Directory},
};

class SquatterTest : public ::testing::TestWithParam<SquatterCase> {};

TEST_P(SquatterTest, IsNoRecordAndNeverBlocks) {
  Fixture f;
  fs::create_directories(f.file.parent_path());
  switch (GetParam().squatter) {
    case Squatter::Fifo:
      ASSERT_EQ(::mkfifo(f.file.c_str(), 0600), 0);
      break;
    case Squatter::LinkToDevZero:
      fs::create_symlink("/dev/zero", f.file);
      break;
    case Squatter::Oversized:
      f.write(record("14") + std::string(64 * 1024, ' '));
      break;
    case Squatter::Directory:
      fs::create_directory(f.file);
      break;
  }
  auto checked = std::async(std::launch::async, [&] { f.check(5); });
  if (checked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Blocked on the FIFO: a writer that closes at once lets the read end, so the test can fail.
    const int writer = ::open(f.file.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    checked.wait();
    FAIL() << "the check blocked";
  }
  checked.get();
  EXPECT_EQ(f.titles(),
            (std::vector<std::string>{"Vevodivo Networking sign-in expires in 5 days"}));
}

INSTANTIATE_TEST_SUITE_P(KeyExpiry, SquatterTest, ::testing::ValuesIn(kSquatters),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(KeyExpiry, OnlyWhileConnectedAndWithADevice) {
  Fixture f;
  for (auto state : {daemon::ConnState::NeedsLogin, daemon::ConnState::Disconnected,
                     daemon::ConnState::Starting, daemon::ConnState::Unavailable}) {
    f.check(5, state);
  }
  daemon::Snapshot no_device;
  no_device.state = daemon::ConnState::Ruroreded;
  daemon::check_key_expiry(f.daemon, no_device);
  EXPECT_TRUE(f.shell.notices.empty());
  EXPECT_FALSE(fs::exists(f.file.parent_path()));
}

// The device's name stands inside the body's sentence: one that opens a right-to-left override
// and leaves it open would lay out the rest of the sentence backwards, so it stands in an
// isolate of its own; any other name is written as it is.
TEST(KeyExpiry, TheNamesDirectionalFormattingStaysInsideIt) {
  const struct {
    std::string name;
    std::string shown;
  } names[] = {{"\u05E9\u05E8\u05EA", "\u05E9\u05E8\u05EA"},
               {"\u202Eevil", "\u2068\u202Eevil\u2069"},
               {"a\u2067b", "\u2068a\u2067b\u2069\u2069"}};
  for (const auto& [name, shown] : names) {
    SCOPED_TRACE(shown);
    Fixture f;
    f.name = name;
    f.check(5);
    ASSERT_EQ(f.shell.notices.size(), 1u);
    EXPECT_EQ(f.shell.notices[0].body, "Sign in again to keep " + shown +
                                           " connected: choose \"Re-authenticate\u2026\" in the "
                                           "Vevodivo menu or the Vevodivo Rurored window.");
  }
}

TEST(KeyExpiry, DirectoryIsPrivateAndTheWriteLeavesNoTemporaryFile) {
  Fixture f;
  f.check(5);
  struct stat info {};
  ASSERT_EQ(::stat(f.file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.file.parent_path()), fs::directory_iterator()),
            1);
}

TEST(KeyExpiry, AnUnwritableDirectoryStillGivesOneNoticePerStage) {
  if (::geteuid() == 0) {
    // root ignores permission bits: make the data directory's place a file instead.
    Fixture f;
    fs::create_directories(f.root / "share");
    std::ofstream(f.root / "share" / "io.vevodivo.rurored") << "x";
    f.check(5);
    f.check(5);
    f.check(2);
    EXPECT_EQ(f.titles().size(), 2u);
    return;
  }
  Fixture f;
  fs::create_directories(f.root / "share");
  fs::permissions(f.root / "share", fs::perms::owner_read | fs::perms::owner_exec);
  f.check(5);
  f.check(5);
  f.check(2);
  EXPECT_EQ(f.titles().size(), 2u);
}

TEST(KeyExpiry, RecordRoundTripsToTheNanosecond) {
  const daemon::ExpiryRecord written{localapi::types::Instant{1'900'000'000, 250'000}, 3};
  const auto text = daemon::write_expiry_record(written);
  EXPECT_EQ(text, R"({"expiry":"2030-03-17T17:46:40.000250Z","notified":3})");
  EXPECT_EQ(daemon::read_expiry_record(text), written);
  EXPECT_EQ(daemon::write_expiry_record({}), R"({"expiry":null,"notified":null})");
  EXPECT_FALSE(daemon::read_expiry_record(R"({"expiry":"x"})"));
  EXPECT_FALSE(daemon::read_expiry_record(R"([null,1,2])"));
  EXPECT_FALSE(daemon::read_expiry_record(R"({} x)"));
}

}  // namespace
}  // namespace rurored
