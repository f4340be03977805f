#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/answer.hpp"

namespace rurored::testd {

// What the daemon does with the connection after a raw answer.
enum class Ending {
  close,      // close it; the client reads to the end
  keep_open,  // hold it open until release_held(), the client closing it, or the daemon stopping
  reset,      // close it with the request left unread, so the client's next read fails with
              // ECONNRESET once the bytes sent are read
};

// Bytes sent as given, one write and flush per piece, `gap` between pieces.
struct Raw {
  std::vector<std::string> pieces;
  std::chrono::milliseconds gap{0};
  Ending ending = Ending::close;
};

// Read the request and never answer; held like Ending::keep_open.
struct Silent {};

// The endpoint's usual answer in this framing (for the stream: its framing while it lasts).
struct Framed {
  Framing framing = Framing::length;
  ChunkStyle chunks;
};

// One scripted answer: taken by the first request whose target starts with `path` (the empty
// path matches every request), in the order the scripts were added, and used once.
struct Script {
  std::string path;
  std::variant<Raw, Silent, Framed> answer;
};

inline Script raw(std::string path, std::string bytes, Ending ending = Ending::close) {
  return {std::move(path), Raw{{std::move(bytes)}, {}, ending}};
}

inline Script pieces(std::string path, std::vector<std::string> parts,
                     std::chrono::milliseconds gap = {}, Ending ending = Ending::close) {
  return {std::move(path), Raw{std::move(parts), gap, ending}};
}

inline Script silent(std::string path) {
  return {std::move(path), Silent{}};
}

inline Script framed(std::string path, Framing framing, ChunkStyle chunks = {}) {
  return {std::move(path), Framed{framing, std::move(chunks)}};
}

}  // namespace rurored::testd
