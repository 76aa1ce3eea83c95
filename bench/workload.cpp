// The workload generator. Each workload is a sequence of units drawn from one seeded stream.
#include "bench/workload.h"

#include "tools/dumplib/unescape.h"

#include <algorithm>

namespace plumvane {

namespace {

constexpr std::array<std::string_view, 6> names = {"ascii",  "sgr",          "unicode",
                                                   "cursor", "scrollregion", "mixed"};

// The longest line of the text workloads: about three rows of a wide window, so lines wrap at
// every width the figures use.
constexpr std::int64_t maxLineLength = 250;

void appendNumber(std::string& out, std::int64_t n) { out += std::to_string(n); }

// ESC [ a ; b ... final
void appendControl(std::string& out, std::initializer_list<std::int64_t> values, char final) {
    out += "\x1b[";
    bool first = true;
    for (const std::int64_t v : values) {
        if (!first) out += ';';
        appendNumber(out, v);
        first = false;
    }
    out += final;
}

// Printable ASCII with spaces between words, as program output looks.
char textByte(WorkloadRandom& random) {
    if (random.below(7) == 0) return ' ';
    return static_cast<char>(random.between(0x21, 0x7E));
}

void appendText(std::string& out, std::int64_t length, WorkloadRandom& random) {
    for (std::int64_t i = 0; i < length; ++i) out += textByte(random);
}

// One character of the unicode workload's scripts, with the share each gets.
void appendScriptCharacter(std::string& out, int script, WorkloadRandom& random) {
    auto pick = [&](char32_t low, char32_t high) {
        return static_cast<char32_t>(random.between(low, high));
    };
    switch (script) {
        case 0: appendUtf8(out, pick(0xC0, 0x17F)); break;  // accented Latin
        case 1:                                             // a letter with a combining mark
            appendUtf8(out, pick('a', 'z'));
            appendUtf8(out, pick(0x300, 0x36F));
            break;
        case 2: appendUtf8(out, pick(0x391, 0x3C9)); break;      // Greek
        case 3: appendUtf8(out, pick(0x410, 0x44F)); break;      // Cyrillic
        case 4: appendUtf8(out, pick(0x4E00, 0x9FFF)); break;    // CJK ideographs
        case 5: appendUtf8(out, pick(0x1F300, 0x1F64F)); break;  // emoji
        default: out += static_cast<char>(random.between('a', 'z')); break;
    }
}

}  // namespace

std::string_view workloadName(Workload workload) {
    return names[static_cast<std::size_t>(workload)];
}

std::optional<Workload> workloadNamed(std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<Workload>(i);
    return std::nullopt;
}

std::uint64_t WorkloadRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

WorkloadGenerator::WorkloadGenerator(Workload workload, ScreenSize size, std::uint64_t seed)
    : workload_(workload),
      size_{std::max<std::int64_t>(size.columns, 1), std::max<std::int64_t>(size.rows, 4)},
      random_(seed) {}

void WorkloadGenerator::appendTo(std::string& out, std::size_t bytes) {
    while (out.size() < bytes) appendUnit(out);
}

void WorkloadGenerator::appendUnit(std::string& out) {
    switch (workload_) {
        case Workload::ascii: asciiLine(out); return;
        case Workload::sgr: sgrLine(out); return;
        case Workload::unicode: unicodeLine(out); return;
        case Workload::cursor: cursorStep(out); return;
        case Workload::scrollregion: scrollRegionStep(out); return;
        case Workload::mixed: {
            const std::int64_t kind = random_.below(4);
            if (kind < 2) asciiLine(out);
            if (kind == 2) sgrLine(out);
            if (kind == 3) unicodeLine(out);
            return;
        }
    }
}

// Both line ends occur: CR LF starts the next line at column 0, a bare LF keeps the column.
void WorkloadGenerator::lineEnd(std::string& out) { out += random_.below(4) == 0 ? "\n" : "\r\n"; }

void WorkloadGenerator::asciiLine(std::string& out) {
    appendText(out, random_.between(0, maxLineLength), random_);
    lineEnd(out);
}

// The codes programs use to colour text: the basic and bright colours, the 256-colour and
// direct forms for either side, bold, inverse and the reset.
void WorkloadGenerator::colourChange(std::string& out) {
    auto& r = random_;
    switch (r.below(11)) {
        case 0: appendControl(out, {r.between(30, 37)}, 'm'); break;
        case 1: appendControl(out, {r.between(90, 97)}, 'm'); break;
        case 2: appendControl(out, {38, 5, r.below(256)}, 'm'); break;
        case 3: appendControl(out, {38, 2, r.below(256), r.below(256), r.below(256)}, 'm'); break;
        case 4: appendControl(out, {r.between(40, 47)}, 'm'); break;
        case 5: appendControl(out, {48, 5, r.below(256)}, 'm'); break;
        case 6: appendControl(out, {48, 2, r.below(256), r.below(256), r.below(256)}, 'm'); break;
        case 7: appendControl(out, {1}, 'm'); break;
        case 8: appendControl(out, {7}, 'm'); break;
        case 9: appendControl(out, {1, r.between(30, 37)}, 'm'); break;
        default: appendControl(out, {0}, 'm'); break;
    }
}

void WorkloadGenerator::sgrLine(std::string& out) {
    std::int64_t remaining = random_.between(0, maxLineLength);
    while (remaining > 0) {
        colourChange(out);
        const std::int64_t run = std::min(remaining, random_.between(1, 8));
        appendText(out, run, random_);
        remaining -= run;
    }
    // Reset before the line end, as programs do, so scrolled-in rows stay default blank.
    appendControl(out, {0}, 'm');
    lineEnd(out);
}

// Words of one script each, separated by spaces.
void WorkloadGenerator::unicodeLine(std::string& out) {
    std::int64_t remaining = random_.between(0, maxLineLength);
    while (remaining > 0) {
        const int script = static_cast<int>(random_.below(7));
        const std::int64_t word = std::min(remaining, random_.between(1, 10));
        for (std::int64_t i = 0; i < word; ++i) appendScriptCharacter(out, script, random_);
        remaining -= word;
        if (remaining > 0) {
            out += ' ';
            --remaining;
        }
    }
    lineEnd(out);
}

// One step of a full-screen program redrawing part of its screen.
void WorkloadGenerator::cursorStep(std::string& out) {
    auto& r = random_;
    const std::int64_t rows = size_.rows;
    const std::int64_t columns = size_.columns;
    if (r.below(2) == 0) appendControl(out, {r.between(1, rows), r.between(1, columns)}, 'H');
    const std::int64_t kind = r.below(100);
    if (kind < 50) {
        if (r.below(3) == 0) colourChange(out);
        appendText(out, r.between(1, 16), r);
        if (r.below(3) == 0) appendControl(out, {0}, 'm');
    } else if (kind < 62) {
        appendControl(out, {r.below(3)}, 'K');  // EL: to the end, to the start, whole line
    } else if (kind < 66) {
        // ED below the cursor; now and then the whole screen, as a program does on a redraw.
        appendControl(out, {r.below(40) == 0 ? 2 : 0}, 'J');
    } else if (kind < 76) {
        appendControl(out, {r.between(1, 8)}, '@');  // ICH, then the inserted text
        appendText(out, r.between(1, 8), r);
    } else if (kind < 86) {
        appendControl(out, {r.between(1, 8)}, 'P');  // DCH
    } else if (kind < 93) {
        appendControl(out, {r.between(1, 4)}, 'L');  // IL
    } else {
        appendControl(out, {r.between(1, 4)}, 'M');  // DL
    }
}

// A pager or build tool that scrolls output inside the middle of the screen, with a status line
// below the region redrawn now and then.
void WorkloadGenerator::scrollRegionStep(std::string& out) {
    const std::int64_t top = size_.rows / 4 + 1;  // 1-based, as the control sequence takes them
    const std::int64_t bottom = std::max(top + 1, size_.rows * 3 / 4);
    if (regionLines_ % 500 == 0) {
        appendControl(out, {top, bottom}, 'r');
        appendControl(out, {bottom, 1}, 'H');
    }
    ++regionLines_;
    if (regionLines_ % 50 == 0) {
        out +=
            "\x1b"
            "7";
        appendControl(out, {size_.rows, 1}, 'H');
        appendText(out, random_.between(10, 40), random_);
        appendControl(out, {0}, 'K');
        out +=
            "\x1b"
            "8";
    }
    appendText(out, random_.between(0, maxLineLength), random_);
    out += "\r\n";
}

std::string generateWorkload(Workload workload,
                             std::size_t bytes,
                             ScreenSize size,
                             std::uint64_t seed) {
    std::string out;
    out.reserve(bytes + 4096);
    WorkloadGenerator(workload, size, seed).appendTo(out, bytes);
    return out;
}

void appendRows(std::string& out,
                RowFill fill,
                std::int64_t count,
                std::int64_t columns,
                WorkloadRandom& random) {
    for (std::int64_t row = 0; row < count; ++row) {
        if (fill == RowFill::blank) {
            out += '\n';
            continue;
        }
        const std::int64_t runs = fill == RowFill::colourRuns ? colourRunsPerRow : 1;
        std::int64_t previous = -1;
        for (std::int64_t run = 0; run < runs; ++run) {
            if (fill == RowFill::colourRuns) {
                std::int64_t colour = random.below(256);
                if (colour == previous) colour = (colour + 1) % 256;
                previous = colour;
                appendControl(out, {38, 5, colour}, 'm');
            }
            const std::int64_t begin = columns * run / runs;
            const std::int64_t end = columns * (run + 1) / runs;
            for (std::int64_t c = begin; c < end; ++c)
                out += c + 1 == columns ? static_cast<char>(random.between(0x21, 0x7E))
                                        : textByte(random);
        }
        if (fill == RowFill::colourRuns) appendControl(out, {0}, 'm');
        out += "\r\n";
    }
}

}  // namespace plumvane
