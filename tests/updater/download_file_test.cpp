// The downloaded package between its verification and the package tool: the path handed to the
// tool must still name the verified file, where no other user can change or move it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "tests/updater/release_server.hpp"
#include "tests/updater/test_names.hpp"
#include "updater/download_file.hpp"
#include "updater/install.hpp"

namespace rurored::updater {
namespace {

namespace fs = std::filesystem;
using updater_testing::read_file;
using updater_testing::write_file;

constexpr std::string_view kBytes = "!<arch>\ndebian-binary   verified package bytes";

// Where the download stands: its file, its private directory and that directory's parent.
struct Place {
  fs::path file;
  fs::path dir;
  fs::path parent;
};

struct PlaceCase {
  const char* name;
  std::function<void(const Place&)> change;
  std::optional<std::string> want_error{};  // none: still in place
};

void PrintTo(const PlaceCase& row, std::ostream* os) {
  *os << row.name;
}

const PlaceCase kPlaces[] = {
    {.name = "untouched", .change = [](const Place&) {}},
    {.name = "replaced by rename",
     .change =
         [](const Place& p) {
           write_file(p.dir / "other", "other bytes");
           fs::rename(p.dir / "other", p.file);
         },
     .want_error = "changed or moved"},
    {.name = "replaced by a link",
     .change =
         [](const Place& p) {
           fs::rename(p.file, p.dir / "kept");
           fs::create_symlink(p.dir / "kept", p.file);
         },
     .want_error = "changed or moved"},
    // A second name could be written to after the check without touching the first.
    {.name = "second hard link",
     .change = [](const Place& p) { fs::create_hard_link(p.file, p.dir / "second"); },
     .want_error = "changed or moved"},
    {.name = "made writable again",
     .change =
         [](const Place& p) {
           fs::permissions(p.file, fs::perms::owner_write, fs::perm_options::add);
         },
     .want_error = "changed or moved"},
    {.name = "directory opened to the group",
     .change =
         [](const Place& p) {
           fs::permissions(p.dir, fs::perms::group_all, fs::perm_options::add);
         },
     .want_error = "not private"},
    // Anyone could rename the private directory away and put another in its place.
    {.name = "parent writable by all",
     .change = [](const Place& p) { fs::permissions(p.parent, fs::perms::all); },
     .want_error = "another user could move"},
    // As in /tmp: only the owner of an entry may rename it.
    {.name = "parent sticky",
     .change =
         [](const Place& p) { fs::permissions(p.parent, fs::perms::all | fs::perms::sticky_bit); }},
};

class CheckInPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(CheckInPlace, OnlyTheVerifiedFileInAPrivatePlacePasses) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  updater_testing::TempDir temp;
  const auto parent = temp.path / "parent";
  fs::create_directory(parent);
  fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  auto dir = PrivateDir::create(parent);
  ASSERT_TRUE(dir) << dir.error();
  auto file = DownloadFile::create(dir->path() / "update.deb");
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->write({reinterpret_cast<const unsigned char*>(kBytes.data()), 20}));
  ASSERT_TRUE(file->write(
      {reinterpret_cast<const unsigned char*>(kBytes.data()) + 20, kBytes.size() - 20}));
  ASSERT_TRUE(file->seal());
  std::string read_back;
  ASSERT_TRUE(file->read([&](std::span<const std::uint8_t> piece) {
    read_back.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  }));
  EXPECT_EQ(read_back, kBytes);
  struct stat st {};
  ASSERT_EQ(::stat(file->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0400u);

  c.change({.file = file->path(), .dir = dir->path(), .parent = parent});
  const auto checked = file->check_in_place();
  if (c.want_error) {
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find(*c.want_error), std::string::npos) << checked.error();
  } else {
    EXPECT_TRUE(checked) << checked.error();
    EXPECT_EQ(read_file(file->path()), kBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CheckInPlace, testing::ValuesIn(kPlaces),
                         updater_testing::RowName());

// A download of `size` bytes in a fresh private directory.
struct Written {
  updater_testing::TempDir temp;
  std::optional<DownloadFile> file;

  explicit Written(std::size_t size) {
    auto created = DownloadFile::create(temp.path / "update.deb");
    if (!created) throw std::runtime_error(created.error());
    file.emplace(std::move(*created));
    const std::string bytes(size, 'x');
    if (!file->write({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()})) {
      throw std::runtime_error("write");
    }
  }
};

struct ChangeCase {
  const char* name;
  // Done to the file by its path while the first piece is read.
  std::function<void(const fs::path&)> change;
};

void PrintTo(const ChangeCase& row, std::ostream* os) {
  *os << row.name;
}

const ChangeCase kChanges[] = {
    // Mapped, a file cut short under the reader ended the process with SIGBUS.
    {.name = "cut short", .change = [](const fs::path& p) { fs::resize_file(p, 1000); }},
    {.name = "emptied", .change = [](const fs::path& p) { fs::resize_file(p, 0); }},
    {.name = "grown", .change = [](const fs::path& p) { fs::resize_file(p, 4 * 1024 * 1024); }},
};

class ChangedWhileRead : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedWhileRead, IsAnErrorNotASignal) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  Written w(1024 * 1024);
  std::size_t pieces = 0;
  auto read = w.file->read([&](std::span<const std::uint8_t>) {
    if (pieces++ == 0) c.change(w.file->path());
    return true;
  });
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("changed while it was read"), std::string::npos) << read.error();
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedWhileRead, testing::ValuesIn(kChanges),
                         updater_testing::RowName());

// Cut short between the download and its verification: refused before any signature check.
TEST(DownloadFile, VerifiesOnlyWhatWasWritten) {
  Written w(100 * 1024);
  fs::resize_file(w.file->path(), 10);
  auto verified = w.file->verify(Signature{}, PublicKey{}, "0.2.0");
  ASSERT_FALSE(verified);
  EXPECT_NE(verified.error().find("changed while it was read"), std::string::npos)
      << verified.error();
}

// Nothing already at the path is opened, not even through a link.
TEST(DownloadFile, CreatesOnlyANewFile) {
  updater_testing::TempDir temp;
  write_file(temp.path / "taken", "x");
  fs::create_symlink(temp.path / "elsewhere", temp.path / "link");
  EXPECT_FALSE(DownloadFile::create(temp.path / "taken"));
  EXPECT_FALSE(DownloadFile::create(temp.path / "link"));
  EXPECT_FALSE(fs::exists(temp.path / "elsewhere"));
}

}  // namespace
}  // namespace rurored::updater
