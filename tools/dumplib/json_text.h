// Writing JSON values into a string: the dump and every tool that prints JSON use these, so all
// of them quote text the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plumvane {

// `text` as a JSON string. Controls, quotes and backslashes are escaped; ill-formed UTF-8 bytes
// become \ufffd, so the output is always valid JSON whatever the bytes.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonBool(std::string& out, bool value);
void appendJsonInt(std::string& out, std::int64_t value);

}  // namespace plumvane
