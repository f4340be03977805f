// Reading and switching start at login over real entry files in temporary XDG directories.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

#include "autostart_fixture.hpp"

namespace {

using autostart_testing::FakeEnvironment;
using autostart_testing::names_in;
using autostart_testing::read_file;
using autostart_testing::TempDir;
using autostart_testing::write_file;
using rurored::autostart::xdg::active;
using rurored::autostart::xdg::Autostart;
using rurored::autostart::xdg::ENTRY_NAME;
using rurored::autostart::xdg::entry_text;
using rurored::autostart::xdg::LEGACY_ENTRY_NAME;
namespace fs = std::filesystem;

// What stands at an entry's path.
enum class File { none, on, off, empty, not_utf8, directory };

// There is no Exec line here, while the enabled entry that set() writes has one, so a file left
// over from place() cannot pass for a freshly written one.
const char* ON_TEXT = "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=true\n";
const char* OFF_TEXT = "[Desktop Entry]\nType=Application\nHidden=true\n";

void place(const fs::path& path, File file) {
  switch (file) {
    case File::none:
      return;
    case File::on:
      return write_file(path, ON_TEXT);
    case File::off:
      return write_file(path, OFF_TEXT);
    case File::empty:
      return write_file(path, "");
    case File::not_utf8:
      // The group header is well formed and only the bytes C0 AF break UTF-8, so the encoding
      // alone makes this entry unreadable.
      return write_file(path, "[Desktop Entry]\nName=\xC0\xAF\n");
    case File::directory:
      // The child keeps the directory from being empty, so neither unlink nor rmdir can take it
      // away. The failure cases depend on it staying in place.
      fs::create_directories(path / "inside");
      return;
  }
}

// A home and two system configuration directories under one temporary directory.
struct Entries : testing::Test {
  // Must stay the first member: the paths below are computed from it during construction.
  TempDir temp;
  fs::path home = temp.path() / "home";
  fs::path first_system = temp.path() / "sys1";
  fs::path second_system = temp.path() / "sys2";

  // Builds a new Autostart on each call. XDG_CONFIG_HOME is absent from the table, so the user's
  // directory has to come from HOME, which is where user_entry() looks. A failure throws because
  // the ASSERT macros work only in functions that return void.
  [[nodiscard]] Autostart entries() const {
    auto made = Autostart::from_env(
        FakeEnvironment{{{"HOME", home.string()},
                         {"XDG_CONFIG_DIRS", first_system.string() + ":" + second_system.string()}}}
            .get());
    if (!made) throw std::runtime_error(made.error());
    return *made;
  }
  [[nodiscard]] fs::path user_entry() const { return home / ".config/autostart" / ENTRY_NAME; }
  [[nodiscard]] fs::path legacy_entry() const {
    return home / ".config/autostart" / LEGACY_ENTRY_NAME;
  }
  [[nodiscard]] fs::path system_entry(const fs::path& base) const {
    return base / "autostart" / ENTRY_NAME;
  }
  // Every name in the user's autostart directory: no temporary file may remain.
  [[nodiscard]] std::set<std::string> user_names() const {
    return names_in(home / ".config/autostart");
  }
};

struct EnabledCase {
  std::string name = {};
  File user = File::none;
  File legacy = File::none;
  File system = File::none;
  bool want = false;
};

void PrintTo(const EnabledCase& row, std::ostream* os) {
  *os << row.name;
}

// Entries already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
struct IsEnabledTest : Entries, testing::WithParamInterface<EnabledCase> {};

TEST_P(IsEnabledTest, TheFirstReadableEntryDecides) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  place(user_entry(), c.user);
  place(legacy_entry(), c.legacy);
  // The first system directory is never created here, so a system entry is found only if the
  // search goes on past a missing directory.
  place(system_entry(second_system), c.system);
  EXPECT_EQ(entries().is_enabled(), c.want);
}

// An off entry weighs differently by place. In user_off_beats_legacy_and_system the user's off is
// final, and the answer is false although both later entries are on. In legacy_off_then_system_on
// the legacy off is passed over and the system entry makes it true. An empty user file is still
// readable, and with nothing in it to disable it, it reads as on.
const EnabledCase ENABLED_CASES[] = {
    {.name = "fresh_user", .want = false},
    {.name = "user_on", .user = File::on, .want = true},
    {.name = "user_empty_reads_on", .user = File::empty, .want = true},
    {.name = "user_off_beats_legacy_and_system",
     .user = File::off,
     .legacy = File::on,
     .system = File::on,
     .want = false},
    {.name = "user_on_beats_system_off", .user = File::on, .system = File::off, .want = true},
    // An unreadable user entry is passed over.
    {.name = "user_not_utf8_then_legacy", .user = File::not_utf8, .legacy = File::on, .want = true},
    {.name = "user_not_utf8_then_system", .user = File::not_utf8, .system = File::on, .want = true},
    {.name = "user_directory_then_system",
     .user = File::directory,
     .system = File::off,
     .want = false},
    {.name = "legacy_on", .legacy = File::on, .want = true},
    // A legacy entry counts only when it is on.
    {.name = "legacy_off_then_system_on", .legacy = File::off, .system = File::on, .want = true},
    {.name = "legacy_off_alone", .legacy = File::off, .want = false},
    {.name = "legacy_not_utf8_then_system",
     .legacy = File::not_utf8,
     .system = File::on,
     .want = true},
    {.name = "system_on", .system = File::on, .want = true},
    {.name = "system_off", .system = File::off, .want = false},
    {.name = "system_not_utf8", .system = File::not_utf8, .want = false},
    {.name = "system_directory_is_no_entry", .system = File::directory, .want = false},
};
// The row's name becomes part of the test's name, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Combinations, IsEnabledTest, testing::ValuesIn(ENABLED_CASES),
                         [](const auto& row) { return row.param.name; });

struct SetCase {
  std::string name = {};
  File user = File::none;
  File legacy = File::none;
  File system = File::none;
  // Serves both as the argument to set() and as the state is_enabled() must report afterwards.
  bool on = false;
  File want_user = File::none;  // none, or the entry the program writes: on or off
};

void PrintTo(const SetCase& row, std::ostream* os) {
  *os << row.name;
}

struct SetTest : Entries, testing::WithParamInterface<SetCase> {};

TEST_P(SetTest, WritesAUserEntryOnlyWhereNeeded) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  place(user_entry(), c.user);
  place(legacy_entry(), c.legacy);
  place(system_entry(first_system), c.system);
  // The same object switches and then reads back, so is_enabled() has to look at the disk again
  // rather than remember what it saw before set().
  const auto made = entries();

  const auto result = made.set(c.on);
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(fs::exists(legacy_entry()));
  // No user entry is expected in two situations: off with no enabled system entry to mask, and on
  // with a system entry that already does the work. A needless copy would fail here even though
  // is_enabled() gave the right answer.
  if (c.want_user == File::none) {
    EXPECT_FALSE(fs::exists(user_entry()));
  } else {
    EXPECT_EQ(read_file(user_entry()), entry_text(made.exec, c.want_user == File::on));
    EXPECT_EQ(user_names(), std::set<std::string>{std::string(ENTRY_NAME)});
  }
  EXPECT_EQ(made.is_enabled(), c.on);
}

// In system_on_then_on the user's off entry is deleted and nothing replaces it, since the system
// entry then decides and is on. In system_on_then_off deleting would not be enough, so an off
// entry is written to mask the system one. An unreadable system entry counts as not enabled:
// switching on needs a user entry, switching off needs none.
const SetCase SET_CASES[] = {
    {.name = "fresh_on", .on = true, .want_user = File::on},
    {.name = "fresh_off", .on = false},
    {.name = "off_removes_user_entry", .user = File::on, .on = false},
    {.name = "on_replaces_user_entry", .user = File::off, .on = true, .want_user = File::on},
    // A user entry masks an enabled system entry.
    {.name = "system_on_then_off", .system = File::on, .on = false, .want_user = File::off},
    {.name = "system_on_then_on", .user = File::off, .system = File::on, .on = true},
    {.name = "system_off_then_on", .system = File::off, .on = true, .want_user = File::on},
    {.name = "system_off_then_off", .user = File::on, .system = File::off, .on = false},
    {.name = "system_unreadable_then_on",
     .system = File::not_utf8,
     .on = true,
     .want_user = File::on},
    {.name = "system_unreadable_then_off", .user = File::on, .system = File::not_utf8, .on = false},
    // The legacy entry goes on every change.
    {.name = "legacy_on_then_off", .legacy = File::on, .on = false},
    {.name = "legacy_on_then_on", .legacy = File::on, .on = true, .want_user = File::on},
    {.name = "legacy_off_then_on", .legacy = File::off, .on = true, .want_user = File::on},
};
INSTANTIATE_TEST_SUITE_P(Combinations, SetTest, testing::ValuesIn(SET_CASES),
                         [](const auto& row) { return row.param.name; });

// A program path that no entry can carry: what an entry says can still be read and switched off;
// only an enabled entry that has to be written is refused, before anything is touched.
struct OddPathCase {
  std::string name = {};
  fs::path executable = {};
  File user = File::none;
  File legacy = File::none;
  File system = File::none;
  bool was_enabled = false;
  bool on = false;
  std::string want_error = {};  // set: the switch is refused with this text
  File want_user = File::none;  // on success: none, or the entry written
  // Kept apart from the requested state because a refused switch leaves the old one:
  // on_over_user_off_refused asks for on and must still read as off.
  bool want_enabled = false;
};

void PrintTo(const OddPathCase& row, std::ostream* os) {
  *os << row.name;
}

struct OddPathTest : Entries, testing::WithParamInterface<OddPathCase> {};

TEST_P(OddPathTest, OnlyAnEnabledEntryNeedsThePath) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  place(user_entry(), c.user);
  place(legacy_entry(), c.legacy);
  place(system_entry(first_system), c.system);
  const auto made = Autostart::from_env(FakeEnvironment{
      {{"HOME", home.string()}, {"XDG_CONFIG_DIRS", first_system.string()}}, c.executable}
                                            .get());
  // A path that no entry can carry must not stop construction, or reading the state and switching
  // off would fail along with switching on.
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->is_enabled(), c.was_enabled);
  // Taken before the switch so that a refusal can be checked byte for byte. It is empty when there
  // was no user entry, and then none may appear.
  const auto before = read_file(user_entry());

  const auto result = made->set(c.on);
  if (!c.want_error.empty()) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.want_error);
    EXPECT_EQ(read_file(user_entry()), before);
    // A successful switch deletes the legacy entry, so finding it still there shows that the path
    // was checked before any deletion.
    EXPECT_EQ(fs::exists(legacy_entry()), c.legacy != File::none);
  } else {
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(fs::exists(legacy_entry()));
    if (c.want_user == File::none) {
      EXPECT_FALSE(fs::exists(user_entry()));
    } else {
      EXPECT_EQ(read_file(user_entry()), entry_text(made->exec, c.want_user == File::on));
    }
  }
  EXPECT_EQ(made->is_enabled(), c.want_enabled);
}

// The byte FF never occurs in UTF-8. The strings from here on are initialised at run time in the
// order they are written, so they must stay above the table that copies them.
const std::string NOT_UTF8_PATH = "/opt/\xFF/app";
// Valid UTF-8, so it gets past the encoding check and meets the one for control characters.
// Written out as it is, the line break would end the Exec line and make the rest a key of its own.
const std::string LINE_BREAK_PATH = "/opt/app\nHidden=false";
const std::string NOT_UTF8_TEXT =
    "cannot start at login: the app's path is not valid UTF-8, which an autostart entry cannot "
    "carry";
const std::string CONTROL_TEXT =
    "cannot start at login: the app's path holds a control character, which an autostart entry "
    "cannot carry";

// For off_removes_user_entry both files are on at the start; switching off deletes them, writes
// nothing and succeeds despite the path. For on_fresh_refused an enabled entry would have to be
// written, so the call fails, the legacy file stays and the state remains off.
const OddPathCase ODD_PATH_CASES[] = {
    {.name = "off_removes_user_entry",
     .executable = NOT_UTF8_PATH,
     .user = File::on,
     .legacy = File::on,
     .was_enabled = true,
     .on = false},
    // The disabled entry masking a system entry is never run, so the carried path serves.
    {.name = "off_masks_system_entry",
     .executable = NOT_UTF8_PATH,
     .system = File::on,
     .was_enabled = true,
     .on = false,
     .want_user = File::off},
    {.name = "off_masks_system_entry_line_break",
     .executable = LINE_BREAK_PATH,
     .system = File::on,
     .was_enabled = true,
     .on = false,
     .want_user = File::off},
    {.name = "on_fresh_refused",
     .executable = NOT_UTF8_PATH,
     .legacy = File::off,
     .on = true,
     .want_error = NOT_UTF8_TEXT},
    {.name = "on_over_user_off_refused",
     .executable = LINE_BREAK_PATH,
     .user = File::off,
     .on = true,
     .want_error = CONTROL_TEXT},
    {.name = "on_over_system_off_refused",
     .executable = NOT_UTF8_PATH,
     .system = File::off,
     .on = true,
     .want_error = NOT_UTF8_TEXT},
    // The system entry already starts the program: nothing is written, so nothing is refused.
    {.name = "on_over_system_on_removes_mask",
     .executable = LINE_BREAK_PATH,
     .user = File::off,
     .system = File::on,
     .on = true,
     .want_enabled = true},
};
INSTANTIATE_TEST_SUITE_P(Combinations, OddPathTest, testing::ValuesIn(ODD_PATH_CASES),
                         [](const auto& row) { return row.param.name; });

TEST_F(Entries, AFreshUserSwitchesOnAndOff) {
  const auto made = entries();
  EXPECT_FALSE(made.is_enabled());
  ASSERT_TRUE(made.set(true));
  const auto text = read_file(user_entry());
  ASSERT_TRUE(text);
  // The line breaks on both sides make this match a whole line, not a part of a longer one.
  EXPECT_NE(text->find("\nExec=/usr/bin/vevodivo-rurored --hidden\n"), std::string::npos);
  EXPECT_NE(text->find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
  EXPECT_EQ(text->find("Hidden=true"), std::string::npos);
  // The mode must be exactly 0644. An entry first written to a private temporary file and moved
  // into place with mode 0600 would fail here.
  EXPECT_EQ(fs::status(user_entry()).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read |
                                                        fs::perms::others_read);
  EXPECT_TRUE(made.is_enabled());
  ASSERT_TRUE(made.set(false));
  EXPECT_FALSE(fs::exists(user_entry()));
  EXPECT_FALSE(made.is_enabled());
}

TEST_F(Entries, SystemDirectoriesAreSearchedInOrder) {
  place(system_entry(first_system), File::off);
  place(system_entry(second_system), File::on);
  // The first directory's entry is off and the second's is on, so a search that preferred enabled
  // entries, or went in reverse, would give a different path and state.
  EXPECT_EQ(entries().system_entry(), system_entry(first_system));
  EXPECT_FALSE(entries().is_enabled());

  // A directory of the entry's name is no entry: the next one counts.
  fs::remove(system_entry(first_system));
  // The regular file had to be removed first, because create_directories fails where a path
  // component is a file.
  place(system_entry(first_system), File::directory);
  EXPECT_EQ(entries().system_entry(), system_entry(second_system));
  EXPECT_TRUE(entries().is_enabled());
}

TEST_F(Entries, ALinkedSystemEntryCounts) {
  place(temp.path() / "elsewhere.desktop", File::on);
  fs::create_directories(first_system / "autostart");
  fs::create_symlink(temp.path() / "elsewhere.desktop", system_entry(first_system));
  // The link is judged by the file it points to, yet the path reported is that of the link itself.
  EXPECT_EQ(entries().system_entry(), system_entry(first_system));
  EXPECT_TRUE(entries().is_enabled());
}

// Renaming a new file over the link would replace the link and leave its target stale. The text
// must therefore arrive in the target while the link survives, and the target's directory is the
// one checked for leftovers.
TEST_F(Entries, ALinkedUserEntryIsRewrittenWhereItPoints) {
  const auto target = temp.path() / "dotfiles" / ENTRY_NAME;
  place(target, File::off);
  fs::create_directories(user_entry().parent_path());
  fs::create_symlink(target, user_entry());
  ASSERT_TRUE(entries().set(true));
  EXPECT_TRUE(fs::is_symlink(user_entry()));
  EXPECT_EQ(read_file(target), entry_text(entries().exec, true));
  EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{std::string(ENTRY_NAME)});
}

TEST_F(Entries, AFifoReadsAsUnreadableWithoutBlocking) {
  fs::create_directories(user_entry().parent_path());
  // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes, so a
  // mistake here shows up as a hanging test rather than a failed check.
  ASSERT_EQ(::mkfifo(user_entry().c_str(), 0644), 0);
  // The answer is "unreadable", not "off": an off user entry would be final, while this one lets
  // the legacy entry below decide.
  EXPECT_EQ(active(user_entry()), std::nullopt);
  place(legacy_entry(), File::on);
  EXPECT_TRUE(entries().is_enabled());
}

struct FailureCase {
  std::string name = {};
  File user = File::none;
  File legacy = File::none;
  // Rows that set this must leave user and legacy at none, since place() would throw when it tried
  // to create directories below a regular file.
  bool config_is_file = false;  // ~/.config is a regular file: nothing below it can be made
  bool on = false;
  std::string want_error = {};
};

void PrintTo(const FailureCase& row, std::ostream* os) {
  *os << row.name;
}

struct SetFailureTest : Entries, testing::WithParamInterface<FailureCase> {};

// These hold for root too: permission bits would not stop it.
TEST_P(SetFailureTest, FailsWithTheSystemsText) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  if (c.config_is_file) write_file(home / ".config", "not a directory");
  place(user_entry(), c.user);
  place(legacy_entry(), c.legacy);

  const auto result = entries().set(c.on);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), c.want_error);
  if (!c.config_is_file) {
    // Nothing half-written is left: only what was there before.
    std::set<std::string> before;
    if (c.user != File::none) before.insert(std::string(ENTRY_NAME));
    if (c.legacy != File::none) before.insert(std::string(LEGACY_ENTRY_NAME));
    // A directory standing at an entry's path counts as a name too, so this also shows that the
    // obstacle itself was not removed.
    EXPECT_EQ(user_names(), before);
  }
}

// The texts carry Linux error numbers. Switching off fails in config_is_file_off although no entry
// can exist there: a path blocked by a regular file is reported, unlike the simply missing entry
// in fresh_off, which counts as success.
const FailureCase FAILURE_CASES[] = {
    {.name = "config_is_file_on",
     .config_is_file = true,
     .on = true,
     .want_error = "Not a directory (os error 20)"},
    {.name = "config_is_file_off",
     .config_is_file = true,
     .on = false,
     .want_error = "Not a directory (os error 20)"},
    {.name = "user_entry_is_directory_on",
     .user = File::directory,
     .on = true,
     .want_error = "Is a directory (os error 21)"},
    {.name = "user_entry_is_directory_off",
     .user = File::directory,
     .on = false,
     .want_error = "Is a directory (os error 21)"},
    // The legacy entry goes first; its failure touches nothing else.
    {.name = "legacy_is_directory",
     .legacy = File::directory,
     .on = true,
     .want_error = "Is a directory (os error 21)"},
};
INSTANTIATE_TEST_SUITE_P(ReadOnly, SetFailureTest, testing::ValuesIn(FAILURE_CASES),
                         [](const auto& row) { return row.param.name; });

TEST_F(Entries, AFullDiskLeavesTheOldEntryWhole) {
  place(user_entry(), File::off);
  const auto made = entries();
  // A file size limit makes every write past it fail, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignoring it makes the write return an error that set()
  // can report.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; the hard limit stays as it was, so the old value can be
  // restored without privileges.
  struct rlimit small = saved;
  // Sixteen bytes are fewer than the Exec line alone needs, so the new entry can be written in
  // part at most.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto result = made.set(true);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Both settings apply to the whole process, so they are restored before the first check, which
  // returns at once if it fails. The limit goes back first, so that no write can meet it with the
  // default signal action in force.
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "File too large (os error 27)");
  // The old text survives only if the new one was never written over it in place, and the listing
  // below shows that the partial file was cleared away as well.
  EXPECT_EQ(read_file(user_entry()), OFF_TEXT);
  EXPECT_EQ(user_names(), std::set<std::string>{std::string(ENTRY_NAME)});
  EXPECT_FALSE(made.is_enabled());
}

}  // namespace
