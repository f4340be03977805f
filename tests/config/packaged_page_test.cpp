// The embedded page as the program serves it, compared with the page as built; the icons.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/config/app_config.hpp"
#include "app/config/build_context.hpp"
#include "assets/page_assets.hpp"
#include "shell/asset_serving.hpp"

namespace {

namespace fs = std::filesystem;
using rurored::shell::AssetProvider;

// Compares the page embedded in the program with the built files on disk, then checks how it is
// served. One shared Page holds the asset provider and the keys of the script and stylesheet,
// whose full names come from the build and so are looked up, not written here. The serving tests
// turn a request into such a key, pass it with the configured policy to serve_asset(), and compare
// body, content type and policy with the built files. The remaining tests check the embedded icons
// byte by byte and the application context assembled from all these parts.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_source(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // The length macro counts the terminating NUL, which lets the buffer be turned into a string
  // without giving a length.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// The packaged page: its three files and the keys of the script and the stylesheet.
struct Page {
  AssetProvider assets{rurored::assets::page_tables()};
  std::string script;
  std::string stylesheet;
  // Picks the two files by their endings; if several matched, the last one listed would be kept.
  // The strings stay empty if none is found, which the prefix checks in the first test would
  // catch.
  Page() {
    for (const auto& a : assets.list()) {
      if (a.key.ends_with(".js")) script = a.key;
      if (a.key.ends_with(".css")) stylesheet = a.key;
    }
  }
};

const Page& page() {
  // Built on first use and then shared by the tests, so it is handed out as const.
  static const Page p;
  return p;
}

std::string policy() {
  return rurored::config::packaged().security.csp;
}

TEST(PackagedPage, HoldsExactlyTheBuiltFiles) {
  std::vector<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(RURORED_PAGE_DIR)) {
    if (entry.is_regular_file()) {
      // Builds keys in the provider's form: a file assets/a.js below the page directory becomes
      // "/assets/a.js", with forward slashes on any platform.
      built.push_back("/" + entry.path().lexically_relative(RURORED_PAGE_DIR).generic_string());
    }
  }
  // Directory iteration has no fixed order. Only this side is sorted, so the comparison also
  // requires the provider to list its keys in ascending order.
  std::ranges::sort(built);
  std::vector<std::string> packaged;
  for (const auto& a : page().assets.list()) packaged.emplace_back(a.key);
  EXPECT_EQ(packaged, built);
  for (const auto& key : built) {
    SCOPED_TRACE(key);
    EXPECT_EQ(page().assets.get(key), read_file(std::string(RURORED_PAGE_DIR) + key));
  }
  ASSERT_TRUE(page().script.starts_with("/assets/index-"));
  ASSERT_TRUE(page().stylesheet.starts_with("/assets/index-"));
}

TEST(PackagedPage, StreamsUseAWindowOfAtMost22Bits) {
  for (const auto& a : page().assets.list()) {
    SCOPED_TRACE(std::string(a.key));
    ASSERT_FALSE(a.brotli.empty());
    // RFC 7932 section 9.1: a first bit 1 with the next three bits 0b101 (after 0b0) means 22.
    EXPECT_EQ(a.brotli[0] & 0x0F, 0x0B);
  }
}

TEST(PackagedPage, TheOneGlobalHashIsTheScriptsSha256) {
  const auto script = page().assets.get(page().script);
  ASSERT_TRUE(script);
  const auto hashes = page().assets.policy_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, rurored::shell::CspHash::Kind::script);
  EXPECT_EQ(hashes[0].source, sha256_source(*script));
  // 8 characters for the opening quote and "sha256-", 44 for 32 bytes in padded base64, and 1 for
  // the closing quote make 53.
  EXPECT_EQ(hashes[0].source.size(), 53u);
}

struct Case {
  const char* name;
  // The request; "{script}" and "{style}" stand for the keys of the built files.
  std::string request;
  // Selects the expected file and with it the content type; a policy is expected on the document
  // alone.
  enum class Want { document, script, stylesheet } want;
};

// Paths that match no key, such as "/settings" or "/INDEX.HTML", are answered with the document
// and status 200, not with an error.
const Case kCases[] = {
    {.name = "root", .request = "/", .want = Case::Want::document},
    {.name = "document", .request = "/index.html", .want = Case::Want::document},
    {.name = "whole_uri", .request = "app://localhost/index.html", .want = Case::Want::document},
    {.name = "script", .request = "{script}", .want = Case::Want::script},
    {.name = "stylesheet", .request = "{style}", .want = Case::Want::stylesheet},
    {.name = "query", .request = "/index.html?x=1", .want = Case::Want::document},
    {.name = "fragment", .request = "/index.html#about", .want = Case::Want::document},
    {.name = "script_query", .request = "{script}?v=1", .want = Case::Want::script},
    // The hyphen of "index-" written as an escape.
    {.name = "percent_encoded", .request = "{script-escaped}", .want = Case::Want::script},
    {.name = "assets_folder", .request = "/assets/", .want = Case::Want::document},
    {.name = "unknown_segment", .request = "/settings", .want = Case::Want::document},
    {.name = "capitals", .request = "/INDEX.HTML", .want = Case::Want::document},
};

class ServeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ServeTest, Answers) {
  const auto& c = GetParam();
  auto request = c.request;
  if (request == "{script}" || request == "{script}?v=1") {
    // 8 is the length of "{script}", so a query after it stays in place: "{script}?v=1" becomes
    // the key followed by "?v=1".
    request.replace(0, 8, page().script);
  } else if (request == "{style}") {
    request = page().stylesheet;
  } else if (request == "{script-escaped}") {
    request = page().script;
    // The first hyphen is the one in "index-", since "/assets/index" before it has none.
    request.replace(request.find('-'), 1, "%2D");
  }
  SCOPED_TRACE(request);
  const auto answer = rurored::shell::serve_asset(page().assets, request, policy());
  EXPECT_EQ(answer.status, 200);
  switch (c.want) {
    case Case::Want::document: {
      EXPECT_EQ(answer.content_type, "text/html");
      EXPECT_EQ(answer.body, read_file(std::string(RURORED_PAGE_DIR) + "/index.html"));
      const auto hash = page().assets.policy_hashes("/index.html").at(0).source;
      // The configured directives unchanged, then the script hash after 'self'; no style-src.
      EXPECT_EQ(answer.csp, policy() + "; script-src 'self' " + std::string(hash));
      break;
    }
    case Case::Want::script:
      EXPECT_EQ(answer.content_type, "text/javascript");
      EXPECT_EQ(answer.body, page().assets.get(page().script));
      EXPECT_EQ(answer.csp, std::nullopt);
      break;
    case Case::Want::stylesheet:
      EXPECT_EQ(answer.content_type, "text/css");
      EXPECT_EQ(answer.body, page().assets.get(page().stylesheet));
      EXPECT_EQ(answer.csp, std::nullopt);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, ServeTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WindowIcon, Is32By32BlackWithTheShapeInAlpha) {
  const auto icon = rurored::assets::window_icon_rgba();
  ASSERT_EQ(icon.size(), 4096u);
  int transparent = 0, opaque = 0;
  for (std::size_t i = 0; i < icon.size(); i += 4) {
    // The OR of the three colour bytes is zero only when all of them are, so one check covers red,
    // green and blue.
    ASSERT_EQ(icon[i] | icon[i + 1] | icon[i + 2], 0) << "pixel " << i / 4;
    transparent += icon[i + 3] == 0;
    opaque += icon[i + 3] == 255;
  }
  // Mostly background, a solid core of nodes, soft edges between.
  EXPECT_GT(transparent, 550);
  EXPECT_GT(opaque, 90);
  // The icon has 32 * 32 = 1024 pixels, so a smaller sum means that some have an alpha between 0
  // and 255.
  EXPECT_LT(transparent + opaque, 1024);
  // The middle node is solid; the corners are empty.
  EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 255);
  EXPECT_EQ(icon[3], 0);
  EXPECT_EQ(icon[4095], 0);
  const auto file = read_file(std::string(RURORED_ICONS_DIR) + "/window-32.rgba");
  // The file's chars are converted to unsigned bytes first; where char is signed, 0xFF would be -1
  // and never equal 255.
  EXPECT_TRUE(std::ranges::equal(icon, file, {}, {}, [](char c) { return std::uint8_t(c); }));
}

TEST(TrayImage, IsA32By32RgbaPng) {
  const auto png = rurored::assets::tray_png();
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 for length, 4 for type, 13 of
  // data and 4 of checksum. The array below stops before the checksum, at 29.
  ASSERT_GT(png.size(), 33u);
  const std::uint8_t head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0,
                               0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 32,
                               0,    0,   0,   32,  8,    6,    0,    0,    0};
  EXPECT_TRUE(std::ranges::equal(png.subspan(0, sizeof head), head));
}

TEST(AppContext, IsBuiltFromThePackagedParts) {
  const auto context = rurored::config::build_context();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->config.identifier, "io.vevodivo.rurored");
  EXPECT_EQ(context->package.version.to_string(), context->config.version);
  EXPECT_EQ(context->default_window_icon.width, 32u);
  EXPECT_EQ(context->default_window_icon.height, 32u);
  EXPECT_TRUE(
      std::ranges::equal(context->default_window_icon.rgba, rurored::assets::window_icon_rgba()));
  EXPECT_EQ(context->assets.list().size(), page().assets.list().size());
  // A command from the local page in the window "main" has to pass the authority built into the
  // context.
  EXPECT_TRUE(context->authority.check("plugin:app|version", {.local = true, .window = "main"}));
  // The size of the complete set of allowed permissions, so granting or removing one means
  // updating this number.
  EXPECT_EQ(context->authority.permissions().allowed.size(), 92u);
}

}  // namespace
