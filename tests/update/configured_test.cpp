/*
 * Runs a table of updater settings through update::configured to pin which of them turn automatic
 * updates on. Rows that leave them off go on to start the updates, check both ways and let time
 * pass, showing that the facility is never asked.
 */
#include <gtest/gtest.h>

#include "tests/update/update_fixture.hpp"
#include "tests/updater/test_names.hpp"

namespace rurored::update_testing {
namespace {

using nlohmann::json;

struct SettingsCase {
  const char* name;
  json updater;  // the "updater" plugin settings; null: none
  bool want;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its contents.
void PrintTo(const SettingsCase& row, std::ostream* os) {
  *os << row.name;
}

const SettingsCase kCases[] = {
    {.name = "key", .updater = {{"pubkey", "RWQ"}, {"endpoints", json::array()}}, .want = true},
    {.name = "no updater", .updater = nullptr, .want = false},
    {.name = "updater not an object", .updater = "RWQ", .want = false},
    {.name = "no pubkey", .updater = {{"endpoints", {"https://dl.example/l.json"}}}, .want = false},
    {.name = "pubkey not text", .updater = {{"pubkey", 42}}, .want = false},
    {.name = "empty pubkey", .updater = {{"pubkey", ""}}, .want = false},
    {.name = "placeholder", .updater = {{"pubkey", "REPLACE_WITH_KEY"}}, .want = false},
    // Only the beginning marks a placeholder.
    {.name = "REPLACE_ inside", .updater = {{"pubkey", "RWQREPLACE_"}}, .want = true},
};

// UpdateFixture already brings in ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring a second Test base.
class Configured : public UpdateFixture, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Configured, StartsOrSaysUpdatesAreOff) {
  const auto& c = GetParam();
  desktop.plugins = json::object();
  // A null row leaves the key out altogether instead of storing a null under it.
  if (!c.updater.is_null()) desktop.plugins["updater"] = c.updater;
  EXPECT_EQ(update::configured(desktop), c.want);

  if (c.want) return;
  update::start(*updates);
  EXPECT_EQ(desktop.lines, std::vector<std::string>{
                               "updater: no public key configured; automatic updates are off"});
  // An interactive check only says so; a scheduled one says nothing.
  ASSERT_TRUE(check(true));
  ASSERT_TRUE(check(false));
  // Long enough for the first scheduled check at 120 s and several six-hourly ones, so a count of
  // zero shows that no schedule was started.
  clock.advance(std::chrono::hours(24));
  EXPECT_EQ(facility->checks_run, 0);
  EXPECT_EQ(notices(),
            (std::vector<testing::RecordingShell::Notice>{
                {"Vevodivo Rurored", "Automatic updates are not set up in this build."}}));
  EXPECT_TRUE(shell.trays.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Configured, ::testing::ValuesIn(kCases),
                         updater_testing::RowName());

}  // namespace
}  // namespace rurored::update_testing
