// The escape notation that plumvane-dump's --text and the replay tests write byte streams in:
// \e \a \b \t \n \v \f \r \\ for the usual controls, \xHH for any byte and \u{HEX} for a code
// point in UTF-8. Every other character stands for itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plumvane {

// The bytes `text` stands for, or none when it holds a malformed escape; `error` (if given) then
// says which.
std::optional<std::string> unescape(std::string_view text, std::string* error = nullptr);

}  // namespace plumvane
