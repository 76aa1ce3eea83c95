// Pasted text as bytes for the shell: line ends become carriage returns, and a shell that asked
// for bracketed paste gets the text between the start and end markers, with any end marker inside
// the text removed. Plain standard C++, so the same code can be fuzzed without Qt.
#pragma once

#include <string>
#include <string_view>

namespace plumvane {

inline constexpr std::string_view pasteStartMarker = "\x1b[200~";
inline constexpr std::string_view pasteEndMarker = "\x1b[201~";

// "\r\n" and then every remaining "\n" become "\r": every line break reaches the shell as the one
// carriage return that the Return key sends. A lone "\r" stays.
std::string convertLineEnds(std::string_view text);

// Removes every end marker, also one that forms only once an inner one is gone, so that pasted
// text can never end the bracketed paste early and have the rest run as typed commands. The
// result is valid UTF-8 (malformed input becomes U+FFFD).
std::string stripPasteEndMarker(std::string_view text);

// Invalid UTF-8 replaced by U+FFFD, one per maximal invalid subpart.
std::string validUtf8(std::string_view bytes);

// The bytes one paste sends: converted line ends, bracketed when the shell asked for it.
std::string pasteBytes(std::string_view text, bool bracketedPaste);

}  // namespace plumvane
