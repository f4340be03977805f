// The policy served with an HTML answer: hashes and nonces added to their directives.
#include <gtest/gtest.h>

#include "shell/asset_serving.hpp"

namespace {

using rurored::shell::CspHash;

// Already in the normal form, with single spaces and "; " between directives, so cases can expect
// it back unchanged with new directives appended.
constexpr std::string_view kBase = "default-src 'self'; img-src 'self' data:";

// One row: the policy, hashes and page that go in, and the policy and page that must come out.
struct PolicyCase {
  const char* name;
  std::string_view policy;
  std::vector<CspHash> hashes;
  std::string html;
  std::string want_policy;
  std::string want_html;
};

const PolicyCase kCases[] = {
    {.name = "nothing_to_add",
     .policy = kBase,
     .hashes = {},
     .html = "<p>",
     .want_policy = std::string(kBase),
     .want_html = "<p>"},
    // Spacing of the configured text is normalised; sources keep their order.
    {.name = "normalised_spacing",
     .policy = " default-src  'self' ;img-src 'self' data: ;",
     .hashes = {},
     .html = "",
     .want_policy = std::string(kBase),
     .want_html = ""},
    {.name = "script_hash_creates_directive",
     .policy = kBase,
     .hashes = {{CspHash::Kind::script, "'sha256-S'"}},
     .html = "",
     .want_policy = std::string(kBase) + "; script-src 'self' 'sha256-S'",
     .want_html = ""},
    // 'self' is not repeated; an existing directive is extended in place.
    {.name = "existing_directive",
     .policy = "script-src 'self' https://x; default-src 'none'",
     .hashes = {{CspHash::Kind::script, "'sha256-S'"}},
     .html = "",
     .want_policy = "script-src 'self' https://x 'sha256-S'; default-src 'none'",
     .want_html = ""},
    {.name = "existing_directive_without_self",
     .policy = "script-src https://x",
     .hashes = {{CspHash::Kind::script, "'sha256-S'"}},
     .html = "",
     .want_policy = "script-src https://x 'self' 'sha256-S'",
     .want_html = ""},
    {.name = "style_hash",
     .policy = kBase,
     .hashes = {{CspHash::Kind::style, "'sha256-T'"}, {CspHash::Kind::script, "'sha256-S'"}},
     .html = "",
     .want_policy =
         std::string(kBase) + "; script-src 'self' 'sha256-S'; style-src 'self' 'sha256-T'",
     .want_html = ""},
    // Each placeholder gets its own nonce, before the hashes.
    {.name = "script_nonces",
     .policy = kBase,
     .hashes = {{CspHash::Kind::script, "'sha256-S'"}},
     .html = "<script nonce=\"__RURORED_SCRIPT_NONCE__\"></script><script "
             "nonce=\"__RURORED_SCRIPT_NONCE__\">",
     .want_policy = std::string(kBase) + "; script-src 'self' 'nonce-1' 'nonce-2' 'sha256-S'",
     .want_html = "<script nonce=\"1\"></script><script nonce=\"2\">"},
    {.name = "style_nonce_only",
     .policy = kBase,
     .hashes = {},
     .html = "<style nonce=\"__RURORED_STYLE_NONCE__\">",
     .want_policy = std::string(kBase) + "; style-src 'self' 'nonce-1'",
     .want_html = "<style nonce=\"1\">"},
};

class PolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PolicyTest, ExtendsTheConfiguredPolicy) {
  const auto& c = GetParam();
  SCOPED_TRACE(c.name);
  // Counting in place of random nonces makes the result predictable: in script_nonces the first
  // placeholder becomes 1 and the second 2, and the policy must list both.
  std::uint64_t counter = 0;
  // A copy, because the parameter is const and apply_policy rewrites the page in place.
  auto html = c.html;
  const auto policy =
      rurored::shell::apply_policy(c.policy, html, c.hashes, [&] { return ++counter; });
  EXPECT_EQ(policy, c.want_policy);
  EXPECT_EQ(html, c.want_html);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Policies, PolicyTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
