#include "shell/gtk/text_stream.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rurored::shell::gtk {
namespace {

std::shared_ptr<const std::string> numbered_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return std::make_shared<const std::string>(std::move(text));
}

// Reads the stream to its end as WebKit does, asynchronously on the main context, with `buffer`
// bytes asked each time; the sizes of the reads are recorded.
std::string read_async(GInputStream* stream, std::size_t buffer, std::vector<gssize>& reads) {
  struct Reader {
    GInputStream* stream;
    std::vector<char> buffer;
    std::string got;
    std::vector<gssize>* reads;
    bool done = false;
    void next() {
      g_input_stream_read_async(
          stream, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<Reader*>(data);
            const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
            self->reads->push_back(n);
            if (n <= 0) {
              self->done = true;
              return;
            }
            self->got.append(self->buffer.data(), static_cast<std::size_t>(n));
            self->next();
          },
          this);
    }
  } reader{.stream = stream, .buffer = std::vector<char>(buffer), .got = {}, .reads = &reads};
  reader.next();
  while (!reader.done) g_main_context_iteration(nullptr, TRUE);
  return reader.got;
}

struct Case {
  const char* name;
  std::size_t size;    // of the text
  std::size_t buffer;  // bytes the reader asks for each time
  std::size_t piece;
};

const Case kCases[] = {
    // The reader's buffer is larger than a piece, as WebKit's is: every read but the last is a
    // whole piece.
    {.name = "pieces_smaller_than_the_reader_asks", .size = 100'003, .buffer = 8192, .piece = 3968},
    // A reader asking less than a piece gets what it asks.
    {.name = "reader_asks_less_than_a_piece", .size = 10'000, .buffer = 1000, .piece = 3968},
    // A text of exactly whole pieces ends with an empty read, not a short one.
    {.name = "whole_pieces", .size = 3 * 3968, .buffer = 8192, .piece = 3968},
    // An empty text ends at once.
    {.name = "empty", .size = 0, .buffer = 8192, .piece = 3968},
};

class TextStreamReads : public testing::TestWithParam<Case> {};

TEST_P(TextStreamReads, GivesTheTextInOrderInBoundedReads) {
  const Case& c = GetParam();
  const auto text = numbered_text(c.size);
  auto stream = text_stream(text, c.piece);
  ASSERT_TRUE(G_IS_POLLABLE_INPUT_STREAM(stream.get()));
  std::vector<gssize> reads;
  EXPECT_EQ(read_async(stream.get(), c.buffer, reads), *text);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back(), 0);
  const auto most = static_cast<gssize>(std::min(c.buffer, c.piece));
  for (std::size_t i = 0; i + 1 < reads.size(); ++i) {
    SCOPED_TRACE(i);
    // Only the last read before the end may be short.
    if (i + 2 < reads.size()) {
      EXPECT_EQ(reads[i], most);
    }
    EXPECT_GT(reads[i], 0);
    EXPECT_LE(reads[i], most);
  }
}

INSTANTIATE_TEST_SUITE_P(TextStream, TextStreamReads, testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TextStream, TheDefaultPieceFitsInOneMessageToThePage) {
  const auto text = numbered_text(20'000);
  auto stream = text_stream(text);
  std::vector<char> buffer(8192);
  const gssize first =
      g_input_stream_read(stream.get(), buffer.data(), buffer.size(), nullptr, nullptr);
  EXPECT_EQ(first, static_cast<gssize>(TEXT_STREAM_PIECE));
  EXPECT_EQ(std::string(buffer.data(), TEXT_STREAM_PIECE), text->substr(0, TEXT_STREAM_PIECE));
}

TEST(TextStream, HoldsTheTextUntilClosedAndNeverCopiesIt) {
  auto text = numbered_text(50'000);
  const std::weak_ptr<const std::string> seen = text;
  auto stream = text_stream(std::move(text));
  EXPECT_FALSE(seen.expired());
  EXPECT_TRUE(g_input_stream_close(stream.get(), nullptr, nullptr));
  // Let go on closing, though WebKit may keep the stream itself a while longer.
  EXPECT_TRUE(seen.expired());
  char byte = 0;
  EXPECT_EQ(g_input_stream_read(stream.get(), &byte, 1, nullptr, nullptr), -1);
}

TEST(TextStream, LetsTheTextGoWhenFinalizedUnread) {
  auto text = numbered_text(1'000);
  const std::weak_ptr<const std::string> seen = text;
  {
    auto stream = text_stream(std::move(text));
    char byte = 0;
    EXPECT_EQ(g_input_stream_read(stream.get(), &byte, 1, nullptr, nullptr), 1);
    EXPECT_EQ(byte, 'a');
  }
  EXPECT_TRUE(seen.expired());
}

}  // namespace
}  // namespace rurored::shell::gtk
