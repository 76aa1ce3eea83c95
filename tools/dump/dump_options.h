// The pieces plumvane-dump's command line is made of. Each option is one entry of the table in
// plumvane_dump.cpp: a name, the name of its value (empty for a flag), a help line and a parse
// function. A parse function either changes a setting or appends an operation to the plan;
// operations then run in command-line order on one screen, and the dump is printed once at the
// end. A new option is a new parse function in its own file plus one table entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/terminal_screen.h"

namespace plumvane {

struct DumpSettings {
    std::int64_t columns = 80;
    std::int64_t rows = 24;
    std::size_t chunk = 65536;  // the size of one pseudo-terminal read
    std::string format = "text";
    bool history = false;
    bool cells = false;
};

// What an operation works on.
struct DumpContext {
    const DumpSettings& settings;
    TerminalScreen& screen;
    int exitStatus = 0;  // the driver's status after the dump; an operation may set it
};

// An operation returns an error message when it cannot do its work (a file that cannot be read).
using DumpOperation = std::function<std::optional<std::string>(DumpContext&)>;

struct DumpPlan {
    DumpSettings settings;
    std::vector<DumpOperation> operations;
};

struct DumpOption {
    std::string_view name;   // "--size"
    std::string_view value;  // "COLSxROWS"; empty for a flag
    std::string_view help;
    // Returns an error message for a malformed value.
    std::optional<std::string> (*parse)(std::string_view value, DumpPlan& plan);
};

struct DumpFormat {
    std::string_view name;
    std::string (*print)(const DumpContext& context);
};

// Value readers shared by the options: any integer, "ROW,COL", "R1,C1-R2,C2", "COLSxROWS" with
// both in 1...65535, and a count >= 1.
std::optional<std::int64_t> readInteger(std::string_view text);
std::optional<Position> readPosition(std::string_view text);
std::optional<std::pair<Position, Position>> readRange(std::string_view text);
std::optional<std::pair<std::int64_t, std::int64_t>> readSize(std::string_view text);
std::optional<std::int64_t> readCount(std::string_view text);

// The bytes of a file, or of standard input for "-"; none with `error` set when unreadable.
std::optional<std::string> readInput(std::string_view path, std::string& error);
// Feeds `bytes` in pieces of `chunk` bytes, one feed call each, as a pseudo-terminal delivers them.
void feedInChunks(TerminalScreen& screen, std::string_view bytes, std::size_t chunk);

// The options and formats of the core: screen size, chunking, output format, --feed and --text.
std::optional<std::string> sizeOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> chunkOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> formatOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> historyOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> cellsOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> feedOption(std::string_view value, DumpPlan& plan);
std::optional<std::string> textOption(std::string_view value, DumpPlan& plan);

std::string printText(const DumpContext& context);
std::string printJson(const DumpContext& context);

// The formats --format accepts (defined with the option table).
std::span<const DumpFormat> dumpFormats();

}  // namespace plumvane
