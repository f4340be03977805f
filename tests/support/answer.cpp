/*
 * Builds the raw bytes of HTTP/1.1 answers as plain strings, both well-formed ones and ones cut
 * short or padded on purpose. encode_answer joins the status line, the framing header and the
 * body; for chunked framing it calls encode_chunks and then last_chunk, the order the wire format
 * needs. stream_head yields a head alone, so whoever publishes the stream must frame what follows
 * to match. The functions share no state, and no socket is touched here.
 */
#include "tests/support/answer.hpp"

#include <algorithm>

namespace rurored::testd {
namespace {

constexpr std::string_view kCrlf = "\r\n";

std::string hex(std::size_t value, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  // The loop runs at least once so that zero gives "0" and not an empty string. Digits come out
  // lowest first and go in front: 26 leaves 10 ("a"), then 1, which makes "1a".
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

std::string chunk(std::string_view data, const ChunkStyle& style) {
  std::string out = hex(data.size(), style.upper_hex);
  out += style.extension;
  out += kCrlf;
  out += data;
  out += kCrlf;
  return out;
}

std::string status_line(int status) {
  std::string line = "HTTP/1.1 " + std::to_string(status);
  if (const auto reason = reason_phrase(status); !reason.empty()) {
    line += ' ';
    line += reason;
  }
  return line;
}

bool never_has_body(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
  }
  return "";
}

// Takes the listed sizes in turn and puts the remainder in one more chunk: sizes {2, 0, 3} over
// "abcdefg" give chunks of "ab", "cde" and "fg".
std::string encode_chunks(std::string_view data, const ChunkStyle& style) {
  std::string out;
  for (const auto size : style.sizes) {
    if (data.empty()) break;
    if (size == 0) continue;  // a zero size would end the body
    // Clamped because remove_prefix must not go past the end; a listed size larger than what is
    // left gives a shorter chunk.
    const auto take = std::min(size, data.size());
    out += chunk(data.substr(0, take), style);
    data.remove_prefix(take);
  }
  // Empty data must add nothing here, since a chunk of size 0 would be read as the end of the
  // body.
  if (!data.empty()) out += chunk(data, style);
  return out;
}

std::string last_chunk(const ChunkStyle& style) {
  std::string out = "0" + style.extension;
  out += kCrlf;
  for (const auto& line : style.trailers) {
    out += line;
    out += kCrlf;
  }
  // This empty line closes the trailer section and is needed even without trailers, when the
  // result is "0", a line end and another line end.
  out += kCrlf;
  return out;
}

std::string encode_answer(int status, std::string_view body, Framing framing,
                          const ChunkStyle& style) {
  std::string out = status_line(status);
  out += kCrlf;
  // The second line end closes the head at once, so framing, body and style have no effect for
  // these statuses.
  if (never_has_body(status)) return out + std::string(kCrlf);
  out += "Content-Type: application/json\r\n";
  switch (framing) {
    case Framing::length:
      out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      out += body;
      break;
    case Framing::chunked:
      out += "Transfer-Encoding: chunked\r\n\r\n";
      out += encode_chunks(body, style);
      out += last_chunk(style);
      break;
    case Framing::until_close:
      // Without a length the reader learns the end of the body only from the close, so the
      // connection must be closed after these bytes.
      out += kCrlf;
      out += body;
      break;
    case Framing::empty:
      out += "Content-Length: 0\r\n\r\n";
      break;
  }
  return out;
}

std::string stream_head(Framing framing) {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  switch (framing) {
    case Framing::chunked:
      out += "Transfer-Encoding: chunked\r\n";
      break;
    case Framing::empty:
      out += "Content-Length: 0\r\n";
      break;
    case Framing::length:  // the length of a stream is not known in advance
    case Framing::until_close:
      break;
  }
  return out + std::string(kCrlf);
}

std::string with_status_line(std::string_view line, std::string_view body) {
  std::string out(line);
  out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

std::string head_of_size(std::size_t counted, std::string_view body) {
  const std::string status = "HTTP/1.1 200 OK";
  const std::string length = "Content-Length: " + std::to_string(body.size());
  const std::string filler_name = "X-Fill: ";
  // With the body "{}" this is 15 + 17 + 8 = 40, so a count of 100 needs 60 filler bytes. A body
  // of 10 bytes or more lengthens the number and raises the minimum.
  const auto fixed = status.size() + length.size() + filler_name.size();
  // The comparison keeps the unsigned subtraction from wrapping to a huge size; a count that is
  // too small gets an empty filler.
  const std::string filler = filler_name + std::string(counted > fixed ? counted - fixed : 0, 'a');
  std::string out = status + "\r\n" + length + "\r\n" + filler + "\r\n\r\n";
  out += body;
  return out;
}

std::string cut_mid_body(std::string_view body, std::size_t sent) {
  std::string out =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body.substr(0, sent);
  return out;
}

std::string cut_mid_chunk(std::string_view body, std::size_t sent) {
  std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  out += hex(body.size(), false) + "\r\n";
  // No line end and no zero-size chunk follow, so a body that is not empty stays unfinished even
  // when `sent` covers all of it.
  out += body.substr(0, sent);
  return out;
}

std::vector<std::string> split_every(std::string_view bytes, std::size_t size) {
  std::vector<std::string> pieces;
  // A step of zero would never advance `at`, and the loop would not end.
  if (size == 0) size = 1;
  // substr clamps the last piece: 10 bytes by 4 give 4, 4 and 2. Empty input gives no pieces.
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    pieces.emplace_back(bytes.substr(at, size));
  }
  return pieces;
}

}  // namespace rurored::testd
