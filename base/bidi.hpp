#pragma once

#include <string>
#include <string_view>

namespace rurored::bidi {

// `text` as a part of a longer line, so that its directional formatting cannot reach past it:
// whole when it holds no explicit embedding, override or isolate (U+202A to U+202E, U+2066 to
// U+2069); else inside FIRST STRONG ISOLATE and as many POP DIRECTIONAL ISOLATEs as close
// every isolate it leaves open and then that one, a pop of its own that would close the
// outer isolate dropped; a paragraph separator, which ends every isolate, is set between a close
// and a new FIRST STRONG ISOLATE. An unclosed override in a name would otherwise lay out what is
// written after it, an address say, backwards.
[[nodiscard]] std::string isolated(std::string_view text);

}  // namespace rurored::bidi
