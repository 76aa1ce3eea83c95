// The escape notation that plumvane-dump's --text and the replay tests write byte streams in:
// \e \a \b \t \n \v \f \r \\ for the usual controls, \xHH for any byte and \u{HEX} for a code
// point in UTF-8. Every other character stands for itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumvane {

// The bytes `text` stands for, or none when it holds a malformed escape; `error` (if given) then
// says which.
std::optional<std::string> unescape(std::string_view text, std::string* error = nullptr);

// Appends the UTF-8 form of the code point `c` (which must have one: not a surrogate, at most
// U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t c);

}  // namespace plumvane
