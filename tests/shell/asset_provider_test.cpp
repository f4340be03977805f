// The asset provider decompresses on every get and answers nothing for what it cannot decode.
#include "shell/asset_provider.hpp"

#include <gtest/gtest.h>

#include "brotli_table.hpp"

namespace {

using rurored::shell::AssetProvider;
using rurored::shell::CspHash;
using rurored::shell::DocumentHashes;

// Fills small brotli tables in memory and checks lookup, decoding, listing and policy hashes
// against them. The fixture stores compressed entries plus one raw entry that is no valid stream,
// and its tests build a provider from table.tables(), with or without the hash lists below. The
// decoder is also called directly, on a whole stream and on damaged copies of it.
constexpr CspHash kGlobal[] = {{CspHash::Kind::script, "'sha256-global'"}};
constexpr CspHash kDocument[] = {{CspHash::Kind::style, "'sha256-inline-style'"}};
// "/plain.html" is listed with no hashes of its own, so a listed document without hashes and an
// unlisted one can be compared: both get just the global hash.
constexpr DocumentHashes kDocuments[] = {{"/index.html", kDocument}, {"/plain.html", {}}};

class AssetProviderTest : public ::testing::Test {
 protected:
  AssetProviderTest() {
    table.add("/index.html", "<!doctype html><p>hi</p>");
    table.add("/assets/big.js", std::string(300'000, 'x'));
    // With raw set, the text goes in as the stream itself, which is why get fails on it while list
    // can still hand it back.
    table.add("/broken.js", "not a brotli stream at all", /*raw=*/true);
    table.add("/empty.txt", "");
  }
  shell_testing::BrotliTable table;
};

TEST_F(AssetProviderTest, GetDecompressesEachKeyWhole) {
  const AssetProvider assets(table.tables());
  EXPECT_EQ(assets.get("/index.html"), "<!doctype html><p>hi</p>");
  EXPECT_EQ(assets.get("/assets/big.js"), std::string(300'000, 'x'));
  EXPECT_EQ(assets.get("/empty.txt"), "");
  // A new buffer each time: asking twice gives the same bytes.
  EXPECT_EQ(assets.get("/index.html"), assets.get("/index.html"));
}

TEST_F(AssetProviderTest, MissingKeysAndBrokenStreamsGiveNothing) {
  const AssetProvider assets(table.tables());
  EXPECT_EQ(assets.get("/missing.js"), std::nullopt);
  // Keys match byte for byte: neither letter case nor a left-out leading slash is forgiven here.
  EXPECT_EQ(assets.get("/INDEX.HTML"), std::nullopt);
  EXPECT_EQ(assets.get("index.html"), std::nullopt);
  EXPECT_EQ(assets.get("/broken.js"), std::nullopt);
}

TEST(BrotliDecode, RejectsTruncatedAndTrailingBytes) {
  shell_testing::BrotliTable table;
  table.add("/a", "some text that compresses, some text that compresses");
  const auto stream = table.tables().assets[0].brotli;
  std::vector<std::uint8_t> bytes(stream.begin(), stream.end());
  ASSERT_TRUE(rurored::shell::brotli_decode(bytes));
  const std::vector<std::uint8_t> truncated(bytes.begin(), bytes.end() - 1);
  EXPECT_EQ(rurored::shell::brotli_decode(truncated), std::nullopt);
  // A complete stream followed by one zero byte must fail too, so success means that the whole
  // input was used up.
  auto trailing = bytes;
  trailing.push_back(0);
  EXPECT_EQ(rurored::shell::brotli_decode(trailing), std::nullopt);
  EXPECT_EQ(rurored::shell::brotli_decode({}), std::nullopt);
}

TEST_F(AssetProviderTest, ListGivesTheStoredStreamsInTableOrder) {
  const AssetProvider assets(table.tables());
  const auto list = assets.list();
  // All four entries are counted, the broken one included, because listing does not decode.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].key, "/index.html");
  EXPECT_EQ(list[2].key, "/broken.js");
  EXPECT_EQ(
      std::string_view(reinterpret_cast<const char*>(list[2].brotli.data()), list[2].brotli.size()),
      "not a brotli stream at all");
}

TEST_F(AssetProviderTest, PolicyHashesAreTheGlobalOnesThenTheDocumentsOwn) {
  const AssetProvider assets(table.tables(kGlobal, kDocuments));
  const auto index = assets.policy_hashes("/index.html");
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].source, "'sha256-global'");
  EXPECT_EQ(index[1].source, "'sha256-inline-style'");
  EXPECT_EQ(index[1].kind, CspHash::Kind::style);
  EXPECT_EQ(assets.policy_hashes("/plain.html").size(), 1u);
  EXPECT_EQ(assets.policy_hashes("/other.html").size(), 1u);
}

}  // namespace
