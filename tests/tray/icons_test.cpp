/*
 * Checks the tray images pixel by pixel: the embedded normal icon, the badge drawn in its corner
 * and the dimmed copy. Some tests read the shared set from icons(), others feed make_icons
 * synthetic images so that counts and rounding do not depend on the glyph. The last two cover
 * threads racing to build the shared set and a PNG that cannot be decoded.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "app/tray/icons.hpp"

namespace rurored {
namespace {

using rurored::RgbaImage;
using rurored::tray::Icons;

struct Pixel {
  unsigned char r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Pixels lie row by row, four bytes each: in a 32-wide image (1, 2) starts at byte (2 * 32 + 1) *
// 4 = 260. Nothing checks bounds here, so x and y must lie inside the image.
Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

constexpr Pixel kRed{0xE5, 0x3E, 0x30, 0xFF};
constexpr Pixel kWhite{0xFF, 0xFF, 0xFF, 0xFF};

// A black glyph in a light rim: the glyph reads on a light panel, the rim on a dark one.
TEST(TrayIcons, TheEmbeddedImageIsA32By32BlackGlyphInALightRim) {
  const RgbaImage& normal = rurored::tray::icons().normal;
  ASSERT_EQ(normal.width, 32u);
  ASSERT_EQ(normal.height, 32u);
  ASSERT_EQ(normal.rgba.size(), 32u * 32u * 4u);
  int black = 0, light = 0, clear = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const Pixel p = at(normal, x, y);
      // Greys only: nothing tints the panel's colour.
      EXPECT_TRUE(p.r == p.g && p.g == p.b) << x << "," << y;
      black += p == Pixel{0, 0, 0, 0xFF};
      light += p.a >= 0x80 && p.r >= 0xE0;
      clear += p.a == 0;
    }
  }
  EXPECT_GT(black, 100);
  EXPECT_GT(light, 100);
  EXPECT_GT(clear, 350);
  // The middle node is solid black; the top node's rim reaches the top row; the corner is empty.
  EXPECT_EQ(at(normal, 16, 16), (Pixel{0, 0, 0, 0xFF}));
  EXPECT_GE(at(normal, 16, 0).r, 0xE0);
  EXPECT_GE(at(normal, 16, 0).a, 0x80);
  EXPECT_EQ(at(normal, 0, 0).a, 0);
}

TEST(TrayIcons, TheBadgeReplaces97RedAnd55WhitePixelsInTheCorner) {
  const Icons& icons = rurored::tray::icons();
  int red = 0, white = 0, changed = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const Pixel badge = at(icons.badge, x, y);
      // Only differing pixels are counted. A normal pixel already equal to kWhite under the badge
      // would be skipped here and leave white short of 55.
      if (badge == at(icons.normal, x, y)) continue;
      ++changed;
      red += badge == kRed;
      white += badge == kWhite;
      EXPECT_TRUE(x >= 17 && x <= 30 && y >= 17 && y <= 30) << x << "," << y;
    }
  }
  EXPECT_EQ(red, 97);
  EXPECT_EQ(white, 55);
  // 97 + 55 = 152, so no changed pixel has a third colour.
  EXPECT_EQ(changed, 152);
  EXPECT_EQ(at(icons.badge, 24, 24), kRed);
  // At 7.0401 from the centre, just outside the rim; and the far corner.
  EXPECT_EQ(at(icons.badge, 31, 24), at(icons.normal, 31, 24));
  EXPECT_EQ(at(icons.badge, 24, 31), at(icons.normal, 24, 31));
  EXPECT_EQ(at(icons.badge, 31, 31), at(icons.normal, 31, 31));
}

TEST(TrayIcons, TheBadgeCoversTransparentPixelsAndTheGlyphAlike) {
  // Pixels are replaced, not blended: whatever lay under the disc, the disc is the same.
  RgbaImage clear{.width = 32, .height = 32, .rgba = std::vector<unsigned char>(32 * 32 * 4, 0)};
  RgbaImage solid = clear;
  // Byte 3 of each pixel is its alpha, so this turns the clear image into opaque black.
  for (std::size_t i = 3; i < solid.rgba.size(); i += 4) solid.rgba[i] = 255;
  for (const RgbaImage* base : {&clear, &solid}) {
    const RgbaImage badge = rurored::tray::make_icons(*base).badge;
    int red = 0, white = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
      for (std::uint32_t x = 0; x < 32; ++x) {
        red += at(badge, x, y) == kRed;
        white += at(badge, x, y) == kWhite;
      }
    }
    EXPECT_EQ(red, 97);
    EXPECT_EQ(white, 55);
  }
}

TEST(TrayIcons, DimmedKeepsTheColourAndTakesTwoFifthsOfTheAlpha) {
  const Icons& icons = rurored::tray::icons();
  int opaque = 0, clear = 0;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const Pixel n = at(icons.normal, x, y), d = at(icons.dimmed, x, y);
      EXPECT_EQ((std::array{d.r, d.g, d.b}), (std::array{n.r, n.g, n.b}));
      EXPECT_EQ(d.a, n.a * 2 / 5);
      if (n.a == 255) {
        EXPECT_EQ(d.a, 102);
        ++opaque;
      }
      if (n.a == 0) {
        EXPECT_EQ(d.a, 0);
        ++clear;
      }
    }
  }
  // Guards the branches above: without an opaque and a clear pixel their checks would pass unrun.
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
}

TEST(TrayIcons, DimmingRoundsDownForEveryAlphaValue) {
  RgbaImage ramp{.width = 256, .height = 1, .rgba = std::vector<unsigned char>(256 * 4, 7)};
  for (int a = 0; a < 256; ++a) ramp.rgba[a * 4 + 3] = static_cast<unsigned char>(a);
  const RgbaImage dimmed = rurored::tray::make_icons(ramp).dimmed;
  const std::vector<std::pair<int, int>> named = {{255, 102}, {128, 51}, {5, 2}, {2, 0}};
  for (auto [a, want] : named) EXPECT_EQ(dimmed.rgba[a * 4 + 3], want) << a;
  // 26216 is just above 65536 * 2 / 5 = 26214.4, so multiples of five do not slip below their
  // exact result: 5 * 26216 = 131080 still reaches 2 * 65536 = 131072 and gives 2.
  for (int a = 0; a < 256; ++a) EXPECT_EQ(dimmed.rgba[a * 4 + 3], (a * 26216) >> 16) << a;
}

TEST(TrayIcons, ConcurrentFirstCallsShareOneBuild) {
  // This test binary's first call of icons() is here: run it alone to see the race.
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  // Sized before the threads start, so each writes its own element without a lock and nothing is
  // reallocated.
  std::vector<const Icons*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      // Spins until all eight threads have arrived, so that their calls of icons() overlap as
      // closely as possible.
      while (ready < kThreads) {
      }
      seen[i] = &rurored::tray::icons();
    });
  }
  for (auto& t : threads) t.join();
  for (const Icons* icons : seen) EXPECT_EQ(icons, seen[0]);
  EXPECT_EQ(seen[0]->normal, rurored::tray::make_icons(seen[0]->normal).normal);
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so the child process
// starts before the threads of the test above exist. The pattern is matched against the child's
// stderr.
TEST(TrayIconsDeathTest, AnImageThatDoesNotDecodeStopsTheProgram) {
  const std::vector<unsigned char> broken = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_DEATH((void)rurored::tray::icons_from_png(broken), "^tray icon: .+");
}

}  // namespace
}  // namespace rurored
