// The byte streams every benchmark is fed: deterministic, seeded, generated on the fly, so no
// large file is ever committed and the same seed gives the same bytes on every machine (the
// random numbers and their ranges are our own, not the standard library's distributions, whose
// output differs between library versions).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumvane {

enum class Workload {
    ascii,         // printable lines of 0-250 characters ended by LF or CR LF, so lines wrap
    sgr,           // the same text with a colour change every 1-8 characters
    unicode,       // accented Latin, combining marks, Greek, Cyrillic, CJK and emoji
    cursor,        // full-screen redraws: cursor placement, short writes, erasing, inserting
    scrollregion,  // a scroll region in the middle of the screen and line feeds inside it
    mixed,         // ascii, sgr and unicode lines interleaved: the history of a working day
};

// The five workloads of the throughput figures, in table order.
inline constexpr std::array<Workload, 5> throughputWorkloads = {
    Workload::ascii, Workload::sgr, Workload::unicode, Workload::cursor, Workload::scrollregion};

std::string_view workloadName(Workload workload);
std::optional<Workload> workloadNamed(std::string_view name);

struct ScreenSize {
    std::int64_t columns = 80;
    std::int64_t rows = 24;
};

// splitmix64: tiny, fast, and the same sequence everywhere.
class WorkloadRandom {
public:
    explicit WorkloadRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in 0 ... bound - 1 (bound >= 1); the bias of the modulo is far below what matters.
    std::int64_t below(std::int64_t bound) {
        return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(bound));
    }
    // Uniform in low ... high, both included.
    std::int64_t between(std::int64_t low, std::int64_t high) {
        return low + below(high - low + 1);
    }

private:
    std::uint64_t state_;
};

// Produces a workload in whole units (a line, one redraw step), so a stream can be made in
// pieces of any size and still be the same bytes.
class WorkloadGenerator {
public:
    WorkloadGenerator(Workload workload, ScreenSize size, std::uint64_t seed = 1);

    // Appends whole units until `out` holds at least `bytes` bytes.
    void appendTo(std::string& out, std::size_t bytes);
    void appendUnit(std::string& out);

private:
    void asciiLine(std::string& out);
    void sgrLine(std::string& out);
    void unicodeLine(std::string& out);
    void cursorStep(std::string& out);
    void scrollRegionStep(std::string& out);
    void lineEnd(std::string& out);
    void colourChange(std::string& out);

    Workload workload_;
    ScreenSize size_;
    WorkloadRandom random_;
    std::int64_t regionLines_ = 0;  // lines written since the scroll region was last set
};

// `bytes` bytes (a little more: the last unit is whole) of a workload.
std::string generateWorkload(Workload workload,
                             std::size_t bytes,
                             ScreenSize size,
                             std::uint64_t seed = 1);

// Rows for the archive memory figures: each line fills exactly `columns` cells and ends in
// CR LF, so it becomes one unwrapped row.
enum class RowFill {
    plainText,   // default-coloured printable ASCII, the last character never a space
    blank,       // nothing: a bare line feed
    colourRuns,  // like plainText, in `colourRunsPerRow` runs of different colours
};
inline constexpr int colourRunsPerRow = 8;

// Appends `count` rows of the given fill.
void appendRows(std::string& out,
                RowFill fill,
                std::int64_t count,
                std::int64_t columns,
                WorkloadRandom& random);

}  // namespace plumvane
