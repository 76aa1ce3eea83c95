// A stream must leave the same screen however the pseudo-terminal cuts it into chunks: whole,
// byte by byte, or at seeded random points (inside UTF-8 characters, control sequences and
// strings). One property over a varied corpus.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/invariants.h"
#include "tests/support/screen_helpers.h"
#include "tools/dumplib/screen_dump.h"

namespace plumvane {
namespace {

// Pieces a generated stream is made of: text, controls, every kind of sequence the parser
// knows, malformed ones, and strings.
const std::string_view vocabulary[] = {
    "hello",
    "world ",
    "a",
    "0123456789",
    "\\r\\n",
    "\\n",
    "\\r",
    "\\t",
    "\\b",
    "\\a",
    "\\x0b",
    "\\x0c",
    "\\u{e9}",
    "\\u{20ac}",
    "\\u{1f600}",
    "e\\u{301}",
    "\\u{4e2d}\\u{6587}",
    "\\xe2\\x82",
    "\\x80",
    "\\xff",
    "\\xc0\\xaf",
    "\\xed\\xa0\\x80",
    "\\xf4\\x90\\x80\\x80",
    "\\e[A",
    "\\e[2B",
    "\\e[3C",
    "\\e[D",
    "\\e[H",
    "\\e[5;10H",
    "\\e[999;999H",
    "\\e[J",
    "\\e[1J",
    "\\e[2J",
    "\\e[3J",
    "\\e[K",
    "\\e[1K",
    "\\e[2K",
    "\\e[3@",
    "\\e[2P",
    "\\e[4X",
    "\\e[L",
    "\\e[2M",
    "\\e[S",
    "\\e[2T",
    "\\e[2;5r",
    "\\e[r",
    "\\e[3d",
    "\\e[7G",
    "\\e[s",
    "\\e[u",
    "\\e7",
    "\\e8",
    "\\eD",
    "\\eE",
    "\\eM",
    "\\e[31m",
    "\\e[1;44m",
    "\\e[0m",
    "\\e[7m",
    "\\e[38;5;196m",
    "\\e[48;2;10;20;30m",
    "\\e[38:2::1:2:3m",
    "\\e[m",
    "\\e[?25l",
    "\\e[?25h",
    "\\e[?1049h",
    "\\e[?1049l",
    "\\e[?47h",
    "\\e[?1000h",
    "\\e[?1006h",
    "\\e[?2004h",
    "\\e[?1h",
    "\\e]0;window title\\a",
    "\\e]8;;http://x\\e\\\\link\\e]8;;\\e\\\\",
    "\\ePqpayload\\e\\\\",
    "\\e(B",
    "\\e)0",
    "\\e[1\\r2A",
    "\\e[12\\x18",
    "\\e\\e[A",
    "\\e[>1u",
    "\\e["
    "11111111111111111111111111111111111111111111111111111111111111111111111111111111"
    "11111111111111111111111111111111111111111111111111111111111111C",
    "\\eZ",
    "\\e[6n",
    "\\e[c",
    "\\e[41m\\e[J",
    "\\e[44m\\e[1K",
    "\\e[999@",
    "\\e[999P",
    "\\e[+3;+4H",
    "\\e[2;3:1H",
    "\\e[1 K",
    "\\e[99999999999999999999J",
    "\\e[9999;9999H",
    "\\e[10000;2H",
    "\\e[;3H",
    "\\e[4;H",
    "\\e[0003;0002H",
    "\\e[2;4;r",
};

std::string generatedStream(std::uint32_t seed, int pieces) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(vocabulary) - 1);
    std::string stream;
    for (int i = 0; i < pieces; ++i) stream += bytesOf(vocabulary[pick(random)]);
    // A reset now and then would hide what came before; one near the end is enough.
    return stream + bytesOf("\\ecafter reset\\r\\n\\e[?1049h\\e[41mend");
}

// Streams written out by hand: programs' typical output.
const std::string_view handWritten[] = {
    // A coloured directory listing with a prompt.
    "\\e[0m\\e[01;34mbin\\e[0m  \\e[01;32mrun.sh\\e[0m  notes.txt\\r\\n\\e]0;user@host: ~\\a"
    "\\e[01;32muser@host\\e[00m:\\e[01;34m~\\e[00m$ ",
    // A full-screen editor: alternate screen, region, redraw, leave.
    "\\e[?1049h\\e[22;0;0t\\e[1;24r\\e[?12h\\e[?12l\\e[27m\\e[23m\\e[29m\\e[m\\e[H\\e[2J"
    "\\e[?25l\\e[24;1H\"file\" 3L, 40B\\e[1;1Hline one\\r\\nline two\\r\\n\\e[94m~\\e[m\\e[2;5H"
    "\\e[?25h\\e[?25l\\e[2;1H\\e[Kchanged\\e[?25h\\e[?1049l\\e[23;0;0t",
    // Coloured clears repeated over rows that already hold the erase cell, shifts and scrolls of
    // such rows, and writes that break them up.
    "\\e[41m\\e[2J\\e[2J\\e[3S\\e[5X\\e[2@\\e[1P\\e[K\\e[1K x\\e[2K\\e[44m\\e[2J\\e[1;3H\\e[1J"
    "\\e[S\\e[0m\\e[2J\\e[2J\\e[7m\\e[L\\e[M\\e[2T\\e[m\\e[2J\\r\\n",
    // A redraw at the edges: the cursor on the last column with the wrap pending before each
    // shift and erase, counts past the width, coloured erase cells on rows of extent 0 and on
    // full rows, and sequences whose parameters are signed, empty, cut by a colon or too long.
    "\\e[2J\\e[1;999Hx\\e[3@\\e[1;999Hx\\e[2P\\e[1;999Hx\\e[K\\e[1;999Hx\\e[J"
    "\\e[42m\\e[2;1H\\e[K\\e[3;1H\\e[999@\\e[4;1H\\e[999P\\e[5;1H\\e[999X\\e[0m"
    "\\e[6;1H0123456789012345678901234567890123456789012345678901234567890123456789012345678"
    "9\\e[6;40H\\e[45m\\e[5@\\e[6;999H\\e[7P\\e[1J\\e[2;5H\\e[3L\\e[0m\\e[2M\\e[;5H"
    "\\e[+2;-3H\\e[2:1J\\e[19999999999999999999;1H\\e[7;H\\e[0;0H\\e[;;H\\e[1;2;3H",
    // Rows with text blanked whole (coloured or default, by ED, IL, DL and scrolls) and then
    // shifted, erased in part, written or archived before anything else touches them, inside a
    // region and on the alternate screen, with wide characters among the shifted cells. Each
    // stream ends with what it left, so no later clear hides it.
    "\\e[1;1Hfirst row text\\e[2;3Hsecond\\e[3;70Hthird near the end\\e[4;1H\\u{4e2d}\\u{6587}wide"
    "\\e[1;1H\\e[44m\\e[J\\e[0m\\e[2;4H\\e[3@\\e[3;10H\\e[2P\\e[4;2H\\e[K\\e[1;1Hx",
    "\\e[5;1Habc\\u{4e2d}def\\e[41m\\e[5;1H\\e[2L\\e[0m\\e[5;2H\\e[2@\\e[6;1H\\e[M\\e[7;1H\\e[1K",
    "\\e[2;1Hsome text\\e[3;1Hmore text\\e[1;1H\\e[J\\e[43m\\e[2;5H\\e[4@\\e[3;5H\\e[4P"
    "\\e[4;3H\\e[2X\\e[0m",
    "\\e[2;4r\\e[4;1Hbottom\\e[2;1Htop\\e[45m\\e[4;1H\\e[3L\\e[2;1H\\e[3M\\e[0m\\e[3;1H\\e[2@"
    "\\e[2;1H\\e[1P\\e[r",
    "\\e[46m\\e[2J\\e[0m\\e[999;1H\\r\\n\\r\\nlast\\e[1;1H\\e[2P\\e[42m\\e[3S\\e[0m"
    "\\e[999;1H\\r\\n",
    "\\e[?1049h\\e[42m\\e[2J\\e[0mfoo\\e[2;1H\\e[3@\\e[?1049l\\e[2;2H\\e[2@\\e[?1049h\\e[3;3Hbar"
    "\\e[41m\\e[J\\e[?1049l\\e[?1049h\\e[1;2H\\e[1@",
    // Text written into rows blanked in the same feed: right of, left of, over and next to what
    // was written before, at column 0 and at the last column, then blanked again or shifted
    // (from inside the text, its last cell, and right of it).
    "\\e[2;1Htext of row two\\e[3;2Hab\\e[44m\\e[1;1H\\e[J\\e[0m\\e[2;10Hab\\e[2;20Hcd\\e[2;5Hef"
    "\\e[2;11Hgh\\e[2;22Hij",
    "\\e[2;1Htext of row two\\e[3;2Hab\\e[44m\\e[1;1H\\e[J\\e[0m\\e[3;10Hxyz\\e[1;1H\\e[J"
    "\\e[3;4Hq\\e[4;30Hkl\\e[4;3H\\e[2P\\e[5;1H\\e[41m\\e[K\\e[0m\\e[5;40Hmn\\e[5;1Hop"
    "\\e[6;1H\\e[43m\\e[2K\\e[6;999Hr\\e[6;3Hs\\e[0m\\e[6;1H\\e[L\\e[7;1H\\e[42m\\e[J\\e[0m"
    "\\e[8;5Htu\\e[7;1H\\e[M\\e[8;6H\\e[K",
    "\\e[2;1Hold text here\\e[3;1Hmore old text\\e[44m\\e[1;1H\\e[J\\e[0m\\e[2;5Habcdef\\e[2;10H"
    "\\e[3@\\e[3;5Hghijkl\\e[3;7H\\e[2P\\e[4;3Hmn\\e[4;6H\\e[2@\\e[4;9H\\e[P\\e[41m\\e[5;3Hop"
    "\\e[5;5H\\e[2@\\e[5;4H\\e[3P",
    // Rows blanked in the same feed, written in the middle, then erased in the blank they were
    // blanked with over the right end, the left end, all and the inside of what was written;
    // then erased from column 0 in another blank, and written from column 0 by a wrap.
    "\\e[2;1Habc\\e[3;1Habc\\e[4;1Habc\\e[5;1Habcdefghijkl\\e[1;1H\\e[J\\e[2;10Hxyz\\e[2;12H\\e[K"
    "\\e[3;10Hxyz\\e[3;11H\\e[1K\\e[4;10Hxyz\\e[4;5H\\e[K\\e[5;10Hxyz\\e[5;11H\\e[X\\e[6;30Huv"
    "\\e[41m\\e[6;3H\\e[1K\\e[0m\\e[6;79Hwrapped",
    "\\e[2;1Habc\\e[3;1Habc\\e[4;1Habc\\e[44m\\e[1;1H\\e[J\\e[2;10Hxyz\\e[2;12H\\e[K\\e[3;10Hxyz"
    "\\e[3;11H\\e[1K\\e[4;10Hxyz\\e[4;11H\\e[X\\e[5;30Huv\\e[42m\\e[5;3H\\e[1K\\e[5;79Hwrapped"
    "\\e[0m",
    // Coloured and plain lines that scroll rows blanked in the same feed out of the alternate
    // screen and out of a region, so that their storage comes round for the lines printed.
    "\\e[?1049h\\e[1;1Hrow one text\\e[2;1Hrow two text\\e[3;1Hrow three\\e[1;1H\\e[J\\e[999;1H"
    "\\e[31mred\\r\\n\\e[32mgreen\\r\\n\\e[33myellow\\r\\n\\e[34mblue\\r\\n\\e[0m",
    "\\e[1;1Hrow one text\\e[2;1Hrow two text\\e[3;1Hrow three\\e[1;1H\\e[J\\e[1;3r\\e[3;1H"
    "\\e[31mred\\r\\n\\e[32mgreen\\r\\n\\e[0mplain\\r\\nlines\\r\\n\\e[r",
    "\\e[1;1Hold\\e[44m\\ec\\e[41m\\e[2J\\e[0m\\e[1;1H\\e[2@",
    // A colour change and a short text on an empty bottom row, which scroll nothing, while rows
    // blanked in the same feed are still to be written; then those rows are written on, shifted
    // and archived.
    "\\e[2;1Hsome text\\e[3;1Hmore text\\e[1;1H\\e[J\\e[99;1H\\e[31mred\\e[0m\\e[2;3Hx"
    "\\e[3;1H\\e[2@\\e[99;1H\\e[K\\e[32mgreen\\e[0m\\e[2;1H\\e[1P\\e[99;1H\\r\\n\\r\\n",
    // Long lines that wrap and scroll into the history.
    "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog. "
    "The quick brown fox jumps over the lazy dog.\\r\\n\\u{4e2d}\\u{6587}\\u{1f600}\\u{e9}\\r\\n",
};

std::vector<std::string> corpus() {
    std::vector<std::string> streams;
    for (std::string_view s : handWritten) streams.push_back(bytesOf(s));
    for (std::uint32_t seed = 1; seed <= 12; ++seed) streams.push_back(generatedStream(seed, 400));
    return streams;
}

struct Fed {
    TerminalScreen screen;
    bool changed = false;
};

Fed feedInCuts(std::int64_t columns,
               std::int64_t rows,
               std::string_view stream,
               const std::vector<std::size_t>& cuts) {
    Fed fed{screenOfSize(columns, rows)};
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        fed.changed |= fed.screen.feed(stream.substr(at, cut - at));
        at = cut;
    }
    fed.changed |= fed.screen.feed(stream.substr(at));
    return fed;
}

std::vector<std::size_t> randomCuts(std::size_t size,
                                    std::uint32_t seed,
                                    std::size_t longestPiece = 9) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> step(1, longestPiece);
    std::vector<std::size_t> cuts;
    for (std::size_t at = step(random); at < size; at += step(random)) cuts.push_back(at);
    return cuts;
}

std::vector<std::size_t> everyByte(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < size; ++at) cuts.push_back(at);
    return cuts;
}

// Each way of cutting `stream` gives the screen and the changed report of feeding it whole.
void expectCutsMatchWhole(std::int64_t columns,
                          std::int64_t rows,
                          std::string_view stream,
                          const std::vector<std::vector<std::size_t>>& cuttings) {
    const Fed whole = feedInCuts(columns, rows, stream, {});
    ASSERT_EQ(checkInvariants(whole.screen), std::nullopt);
    for (const auto& cuts : cuttings) {
        const Fed cut = feedInCuts(columns, rows, stream, cuts);
        ASSERT_EQ(cut.screen, whole.screen) << "cut " << cuts.size() << " times\nwhole:\n"
                                            << dumpJson(whole.screen) << "\ncut:\n"
                                            << dumpJson(cut.screen);
        EXPECT_EQ(cut.changed, whole.changed);
    }
}

TEST(ChunkIndependence, SameScreenHoweverTheStreamIsCut) {
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{80, 24}, {7, 4}};
    const std::vector<std::string> streams = corpus();
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const std::string& stream = streams[s];
        for (const auto& [columns, rows] : sizes) {
            SCOPED_TRACE(testing::Message() << "stream " << s << " on " << columns << "x" << rows);
            std::vector<std::vector<std::size_t>> cuttings = {everyByte(stream.size())};
            for (std::uint32_t seed = 1; seed <= 4; ++seed)
                cuttings.push_back(randomCuts(stream.size(), seed * 7919 + s));
            expectCutsMatchWhole(columns, rows, stream, cuttings);
        }
    }
}

// The printable fast path and the byte-at-a-time path must agree on long runs too: a run that
// wraps and scrolls many times in one call.
TEST(ChunkIndependence, LongPrintableRunsMatchSingleBytes) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += static_cast<char>(0x20 + (i * 7) % 95);
    const Fed whole = feedInCuts(13, 5, text, {});
    const Fed single = feedInCuts(13, 5, text, everyByte(text.size()));
    EXPECT_EQ(single.screen, whole.screen);
    EXPECT_GT(whole.screen.scrollback.size(), 300u);
}

// Sequences whose short numbers are read as words when sixteen bytes follow them in the chunk,
// and read the general way otherwise: split in two at every byte, the first chunk's last
// sequences are taken each way in turn. The numbers sit at the limits of that reading (four
// digits, five, empty pieces, a third piece), between texts (in colours, and wrapping or
// scrolling past their row) and next to sequences it turns away.
TEST(ChunkIndependence, ShortSequencesSplitAnywhereMatchWhole) {
    const std::string stream = bytesOf(
        "\\e[3;5Hab\\e[9999;9999H\\e[1;1H\\e[10000;2Hc\\e[;3H\\e[4;H\\e[2@\\e[0003;0002H"
        "\\e[4P\\e[1;2;3Hde\\e[2;4;r\\e[3L\\e[M\\e[2K\\e[1K\\e[J\\e[31mfg\\e[0m\\e[?25l"
        "\\e[+2;3Hh\\e[2 K\\e[5:1@\\e[12345P\\e[2;5r\\e[r\\e[5;r\\e[6;6H\\e[3@ij\\e[2J"
        "\\e[24;80Hk\\e[1;80H\\e[L\\e[99;99H\\e[K\\e[1;7;32m\\e[2;2Hbold inverse\\e[0m\\e[4;6H"
        "a text that runs past the end of its row\\e[24;75Hand one that scrolls the screen\\e[2@x");
    std::vector<std::vector<std::size_t>> cuttings;
    for (std::size_t at = 1; at < stream.size(); ++at) cuttings.push_back({at});
    for (const auto& [columns, rows] : {std::pair<std::int64_t, std::int64_t>{80, 24}, {7, 4}}) {
        SCOPED_TRACE(testing::Message() << columns << "x" << rows);
        expectCutsMatchWhole(columns, rows, stream, cuttings);
    }
}

// Seeded draws of a number below n, the generated streams' one source of choice.
class Below {
public:
    explicit Below(std::uint32_t seed) : random_(seed) {}
    std::size_t operator()(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

private:
    std::mt19937 random_;
};

// One of the texts of `first` and `more` together, all equally likely.
std::string_view anyOf(std::span<const std::string_view> first,
                       std::span<const std::string_view> more,
                       Below& below) {
    const std::size_t n = below(first.size() + more.size());
    return n < first.size() ? first[n] : more[n - first.size()];
}

// Streams that are mostly text and line ends, in bursts of up to a few screenfuls between the
// other things programs send, so that whole runs of rows scroll off inside one chunk: lines
// shorter and longer than the width and exact multiples of it, every line end (LF alone makes a
// staircase, CR alone an overwrite), text in other scripts, and now and then something that
// ends a run mid-row or leaves coloured rows behind; `moreBreaks` join those things.
std::string plainTextStream(std::uint32_t seed,
                            std::int64_t columns,
                            std::span<const std::string_view> moreBreaks = {}) {
    Below below(seed);
    const auto width = static_cast<std::size_t>(columns);
    const std::size_t lengths[] = {0, 1, width - 1, width, width + 1, 2 * width, 3 * width};
    const std::string_view characters[] = {"\\u{e9}",    "\\u{3b1}",  "\\u{4e2d}",
                                           "\\u{1f600}", "e\\u{301}", " "};
    const std::string_view lineEnds[] = {"\\r\\n", "\\r\\n", "\\r\\n", "\\n", "\\n",
                                         "\\x0b",  "\\x0c",  "\\r",    ""};
    const std::string_view breaks[] = {"\\e[31m",
                                       "\\e[0m",
                                       "\\e[41mred row\\r\\n\\e[0m",
                                       "\\e[7m",
                                       "\\e[m",
                                       "\\e[K",
                                       "\\e[2K",
                                       "\\a",
                                       "\\t",
                                       "\\b",
                                       "\\xff",
                                       "\\xe2\\x82",
                                       "\\x80",
                                       "\\xc3",
                                       "\\e[2;3r",
                                       "\\e[r",
                                       "\\e[?1049h",
                                       "\\e[?1049l",
                                       "\\e[H",
                                       "\\e[999;1H",
                                       "\\e[S",
                                       "\\e[3J",
                                       "\\e]0;title\\a",
                                       "\\e[1;999H",
                                       "\\xe0\\x80\\x80",
                                       "\\xed\\xa0\\x80",
                                       "\\xf4\\x90\\x80\\x80",
                                       "\\xc0\\xaf"};
    std::string stream;
    for (int burst = 0; burst < 24; ++burst) {
        const std::size_t lines = below(80);
        for (std::size_t line = 0; line < lines; ++line) {
            const std::size_t length =
                below(2) == 0 ? lengths[below(std::size(lengths))] : below(3 * width + 1);
            const bool otherScripts = below(4) == 0;
            for (std::size_t c = 0; c < length; ++c) {
                if (otherScripts && below(2) == 0)
                    stream += bytesOf(characters[below(std::size(characters))]);
                else
                    stream += static_cast<char>(below(8) == 0 ? ' ' : 0x21 + below(94));
            }
            stream += bytesOf(lineEnds[below(std::size(lineEnds))]);
        }
        stream += bytesOf(anyOf(breaks, moreBreaks, below));
    }
    return stream;
}

// Runs of text that scroll whole screenfuls are taken together; the same bytes fed one at a
// time go through put and lineFeed one by one. Both must leave the same grid, history, cursor
// and parser state, on screens down to one row or one column.
TEST(ChunkIndependence, PlainTextRunsMatchSingleBytes) {
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{80, 24}, {13, 5}, {7, 4},
                                                           {1, 3},   {5, 1},  {1, 1}};
    for (const auto& [columns, rows] : sizes) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " on " << columns << "x" << rows);
            const std::string stream = plainTextStream(seed, columns);
            // Pieces of up to a few screenfuls, as a pseudo-terminal hands over a flood: runs
            // end at piece boundaries, and the rows one piece's run left in the grid scroll off
            // in the next piece's, some of them written on by the ordinary path in between.
            const auto screenful = static_cast<std::size_t>(columns * rows);
            expectCutsMatchWhole(columns, rows, stream,
                                 {everyByte(stream.size()), randomCuts(stream.size(), seed),
                                  randomCuts(stream.size(), seed, 3 * screenful + 9)});
        }
    }
}

// The same inside scroll regions, where the rows that scroll off are dropped instead of
// archived: regions in the middle, at the top and reaching the bottom, a status line redrawn
// below the region in between, and the alternate screen, where a full-screen region keeps no
// history.
TEST(ChunkIndependence, PlainTextRunsInScrollRegionsMatchSingleBytes) {
    const std::string_view regionBreaks[] = {
        "\\e[2;3r\\e[3H",     "\\e[1;2r\\e[2H",     "\\e[3;999r\\e[999H",
        "\\e[2;999r\\e[999H", "\\e[999H",           "\\e7\\e[999;1Hstatus\\e[K\\e8",
        "\\e[?1049h\\e[999H", "\\e[?1049l\\e[999H",
    };
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{80, 24}, {13, 5}, {7, 4}, {1, 3}};
    for (const auto& [columns, rows] : sizes) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " on " << columns << "x" << rows);
            const std::string stream =
                bytesOf("\\e[2;3r\\e[3H") + plainTextStream(seed, columns, regionBreaks);
            const auto screenful = static_cast<std::size_t>(columns * rows);
            expectCutsMatchWhole(columns, rows, stream,
                                 {everyByte(stream.size()), randomCuts(stream.size(), seed),
                                  randomCuts(stream.size(), seed, 3 * screenful + 9)});
        }
    }
}

// What a scroll does besides moving rows, for runs of plain or coloured text that scroll a region
// away: the row above the region stops continuing into it, on the top row the newest archived row
// stops continuing onto the grid, and the region's rows leave no history.
TEST(ChunkIndependence, ScrollRegionRunsUnwrapAboveTheRegion) {
    const auto linesOf = [](std::string_view colour) {
        std::string text;
        for (int i = 0; i < 12; ++i)
            text += std::string(colour) + "line " + std::to_string(i) + "\\r\\n";
        return text;
    };
    const std::string_view streams[] = {
        // A line that wraps from above the region into it.
        "\\e[2;4r\\e[1;1Hwrapping from row one\\e[4H",
        // A region on the top rows, under a history whose newest row wraps onto the grid.
        "\\e[5;1Hwrapping off the top of the screen, on and on, past its last row and more"
        "\\e[1;2r\\e[2H\\e[2K",
        // The alternate screen scrolled whole.
        "\\e[?1049h\\e[5;1Hwrapping on the alternate screen\\r\\n",
    };
    // Plain lines, and coloured ones, which start on an SGR sequence.
    for (const std::string& lines : {linesOf(""), linesOf("\\e[1;31m"), linesOf("\\e[44m")}) {
        for (const std::string_view stream : streams) {
            SCOPED_TRACE(stream);
            const std::string bytes = bytesOf(stream) + bytesOf(lines) + "end";
            expectCutsMatchWhole(13, 5, bytes, {everyByte(bytes.size())});
        }
    }
}

// Colour changes both coloured-output streams draw from: plain numeric forms of every kind.
constexpr std::string_view numericChanges[] = {
    "\\e[31m",       "\\e[97m",      "\\e[44m",         "\\e[0m",
    "\\e[m",         "\\e[1m",       "\\e[7m",          "\\e[22m",
    "\\e[27m",       "\\e[39;49m",   "\\e[1;32m",       "\\e[1;7;33;104m",
    "\\e[38;5;196m", "\\e[48;5;17m", "\\e[38;2;1;2;3m", "\\e[48;2;255;0;128m",
    "\\e[38;5m",
};

// Coloured output: a colour change every few characters, in every form the numeric reading of
// SGR takes and the forms it must leave to the general one (colons, private and intermediate
// bytes, pieces past nine digits, more parameter bytes than are kept), with runs that end
// inside a row, fill it exactly or wrap, and line ends between them.
std::string colouredRunsStream(std::uint32_t seed) {
    Below below(seed);
    const std::string_view moreChanges[] = {
        "\\e[38;2;1;2m",   "\\e[38;5;256m",
        "\\e[38;2;1;;3m",  "\\e[38;5;;1m",
        "\\e[38;;1m",      "\\e[38;3;31m",
        "\\e[38m",         "\\e[48;5;3;1;7m",
        "\\e[;1m",         "\\e[1;;7m",
        "\\e[1;m",         "\\e[;m",
        "\\e[005;031m",    "\\e[0000000031m",
        "\\e[0000000001m", "\\e[38;5;0000000007m",
        "\\e[38:5:33m",    "\\e[38:2::1:2:3m",
        "\\e[1:2m",        "\\e[?1m",
        "\\e[1 m",         "\\e[1;31n",
        "\\e[31",          "\\e[4294967327m",
        "\\e[104m",        "\\e[107m",
        "\\e[9:m",         "\\e[3;m",
        "\\e[:m",          "\\e[38;5;4294967297m",
    };
    // 130 parameter bytes, more than are kept, and 128, exactly as many.
    std::string longSequence = "\\e[";
    for (int i = 0; i < 64; ++i) longSequence += "1;";
    longSequence += "31m";
    std::string justKept = "\\e[";
    for (int i = 0; i < 63; ++i) justKept += "0;";
    justKept += "34m";
    const std::string_view lineEnds[] = {"\\r\\n", "\\n", "\\r", "\\b", "\\t", "\\u{e9}"};
    std::string stream;
    for (int piece = 0; piece < 600; ++piece) {
        const std::size_t kind = below(40);
        if (kind == 0)
            stream += bytesOf(longSequence);
        else if (kind == 1)
            stream += bytesOf(justKept);
        else
            stream += bytesOf(anyOf(numericChanges, moreChanges, below));
        const std::size_t length = below(4) == 0 ? below(30) : below(9);
        for (std::size_t c = 0; c < length; ++c) stream += static_cast<char>(0x20 + below(95));
        if (below(6) == 0) stream += bytesOf(lineEnds[below(std::size(lineEnds))]);
    }
    return stream;
}

TEST(ChunkIndependence, ColouredRunsMatchSingleBytes) {
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{80, 24}, {13, 5}, {7, 4}, {1, 3}};
    for (const auto& [columns, rows] : sizes) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " on " << columns << "x" << rows);
            const std::string stream = colouredRunsStream(seed);
            expectCutsMatchWhole(columns, rows, stream,
                                 {everyByte(stream.size()), randomCuts(stream.size(), seed)});
        }
    }
}

// Coloured output as compilers and listings print it, in bursts that scroll whole screenfuls:
// lines of colour changes every few characters whose backgrounds and inverse are often still set
// when the line wraps or ends (so coloured blank rows scroll in), bold, resets, every line end
// (a bare LF leaves a gap before the next line's text, a CR alone writes over it), lines that
// fill the width exactly, and between bursts whatever ends such a run: other sequences, SGR in
// the forms the numeric reading leaves alone or reads with difficulty, characters outside ASCII
// (wide and combining ones at row ends), controls, and scroll regions. `moreBreaks` join those.
std::string colouredLinesStream(std::uint32_t seed,
                                std::int64_t columns,
                                std::span<const std::string_view> moreBreaks = {}) {
    Below below(seed);
    const auto width = static_cast<std::size_t>(columns);
    const std::string_view moreChanges[] = {
        "\\e[48;2;1;2m", "\\e[48;5;256m",   "\\e[38;2;1;;3m", "\\e[;1m",   "\\e[1;;7m",
        "\\e[;m",        "\\e[0000000041m", "\\e[47m",        "\\e[7;41m", "\\e[38;5;0000000009m",
    };
    const std::string_view lineEnds[] = {"\\r\\n", "\\r\\n", "\\r\\n", "\\n", "\\n",
                                         "\\x0b",  "\\x0c",  "\\r",    "",    "\\e[0m\\r\\n"};
    // 130 parameter bytes, more than are kept.
    std::string longSequence = "\\e[";
    for (int i = 0; i < 64; ++i) longSequence += "1;";
    longSequence += "44m";
    const std::string_view breaks[] = {"\\e[38:5:33m",
                                       "\\e[48:2::1:2:3m",
                                       "\\e[1:2m",
                                       "\\e[?1m",
                                       "\\e[1 m",
                                       "\\e[4294967327m",
                                       "\\e[38;5;4294967297m",
                                       longSequence,
                                       "\\e[K",
                                       "\\e[41m\\e[2K",
                                       "\\e[H",
                                       "\\e[999;1H",
                                       "\\e[999;999H",
                                       "\\e[S",
                                       "\\e[3J",
                                       "\\e[2;3r",
                                       "\\e[r",
                                       "\\e[?1049h",
                                       "\\e[?1049l",
                                       "\\e]0;title\\a",
                                       "\\a",
                                       "\\t",
                                       "\\b",
                                       "\\xff",
                                       "\\xe2\\x82",
                                       "\\u{e9}",
                                       "\\u{4e2d}\\u{6587}",
                                       "e\\u{301}",
                                       "\\u{1f600}",
                                       "\\e[31",
                                       "\\e[44m\\e",
                                       "\\e[48;2;1"};
    std::string stream;
    for (int burst = 0; burst < 16; ++burst) {
        const std::size_t lines = below(60);
        for (std::size_t line = 0; line < lines; ++line) {
            const std::size_t length =
                below(3) == 0 ? width * (1 + below(2)) : below(3 * width + 1);
            for (std::size_t c = 0; c < length;) {
                stream += bytesOf(anyOf(numericChanges, moreChanges, below));
                for (std::size_t run = 1 + below(8); run > 0 && c < length; --run, ++c)
                    stream += static_cast<char>(below(8) == 0 ? ' ' : 0x21 + below(94));
            }
            stream += bytesOf(lineEnds[below(std::size(lineEnds))]);
        }
        stream += bytesOf(anyOf(breaks, moreBreaks, below));
    }
    return stream;
}

// Coloured output that scrolls is taken together with its line ends and the rows it scrolls off
// archived as text and colour runs; the same bytes fed one at a time go through the SGR reading,
// put and lineFeed one by one. Both must leave the same grid, history, cursor, rendition and
// parser state, on the main screen, inside scroll regions (where the rows are dropped) and on
// the alternate screen, on screens down to one row or one column.
TEST(ChunkIndependence, ColouredLinesMatchSingleBytes) {
    const std::string_view regionBreaks[] = {
        "\\e[2;3r\\e[3H",
        "\\e[1;2r\\e[2H",
        "\\e[2;999r\\e[999H",
        "\\e[999H",
        "\\e7\\e[999;1H\\e[45mstatus\\e[K\\e[m\\e8",
        "\\e[?1049h\\e[999H",
        "\\e[?1049l\\e[999H",
    };
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{80, 24}, {13, 5}, {7, 4},
                                                           {1, 3},   {5, 1},  {1, 1}};
    for (const auto& [columns, rows] : sizes) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " on " << columns << "x" << rows);
            const std::string stream = colouredLinesStream(seed, columns);
            expectCutsMatchWhole(columns, rows, stream,
                                 {everyByte(stream.size()), randomCuts(stream.size(), seed)});
            const std::string inRegions =
                bytesOf("\\e[2;3r\\e[3H") + colouredLinesStream(seed + 100, columns, regionBreaks);
            expectCutsMatchWhole(columns, rows, inRegions,
                                 {everyByte(inRegions.size()), randomCuts(inRegions.size(), seed)});
        }
    }
}

// A screen of a million cells and more: the rows its coloured runs print need more scratch space
// than is kept between runs, which is given back after each run and taken again for the next.
TEST(ChunkIndependence, ColouredLinesOnAHugeScreen) {
    std::string stream;
    for (int line = 0; line < 1500; ++line) {
        for (int run = 0; run < 1 + line % 7; ++run)
            stream += bytesOf(run % 2 ? "\\e[1;44m" : "\\e[38;5;200m") + std::to_string(line);
        stream += bytesOf(line % 5 ? "\\r\\n" : "\\e[0m\\n");
    }
    expectCutsMatchWhole(1100, 1000, stream, {randomCuts(stream.size(), 7)});
}

// The rows a run leaves in the grid are archived from the run's text when they scroll off in a
// later run, unless something else wrote on them in between: every way of writing on a row
// must leave its own text in the history, also on a row that a resize moved.
TEST(ChunkIndependence, RowsWrittenOnBetweenRunsLeaveTheirNewText) {
    const std::string_view edits[] = {
        "X",
        "\\u{e9}",
        "e\\u{301}",
        "\\e[K",
        "\\e[1K",
        "\\e[2K",
        "\\e[2@",
        "\\e[2P",
        "\\e[3X",
        "\\e[J",
        "\\e[1J",
        "\\e[41m \\e[m",
        "\\e[31mab\\e[m",
        "\\e[41m\\e[K\\e[m",
        "\\e[41m\\e[2@\\e[m",
        "\\e[3L",
        "\\e[2M",
        "\\e[3;9r\\e[3S\\e[r",
        "\\e[T",
        "\\eM",
        "\\e[?1049h\\e[?1049l",
        "\\e[24;1H\\e[31mab\\e[m",  // coloured text on the row the run left at the bottom
    };
    std::string lines;
    // Short rows and rows of the full width, where an insertion keeps the extent.
    for (int i = 0; i < 30; ++i) {
        std::string line = "line " + std::to_string(i) + " of the run";
        if (i % 2 == 1) line.resize(80, '.');
        lines += line + "\r\n";
    }
    for (const std::string_view edit : edits) {
        SCOPED_TRACE(edit);
        // The edit lands on a row the first run wrote (from the bottom row on, so that it
        // writes them all); the second run scrolls it off.
        const std::string stream = bytesOf("\\e[24;1H") + lines + bytesOf("\\e[5;3H") +
                                   bytesOf(edit) + bytesOf("\\e[24;1H\r\n") + lines + lines;
        expectCutsMatchWhole(80, 24, stream, {everyByte(stream.size())});
    }
    // A resize that changes only the height keeps the rows it keeps, texts and all.
    for (const std::int64_t height : {20, 30}) {
        SCOPED_TRACE(height);
        const auto fed = [&](bool whole) {
            TerminalScreen screen = screenOfSize(80, 24);
            const auto feed = [&](const std::string& bytes) {
                if (whole)
                    screen.feed(bytes);
                else
                    for (const char byte : bytes) screen.feed(std::string_view(&byte, 1));
            };
            feed(bytesOf("\\e[24;1H") + lines);
            screen.resize(80, height, std::nullopt);
            feed(bytesOf("\\e[999;1H\r\n") + lines + lines);
            return screen;
        };
        EXPECT_EQ(fed(false), fed(true));
    }
}

// A shrinking resize keeps rows below the grid; the first scroll of a run drops them and
// unwraps the last row, as a line feed would, whether the run scrolls the whole screen or a
// region that reaches its bottom, and whether it is plain or coloured text.
TEST(ChunkIndependence, PlainTextRunAfterShrinkingResize) {
    const std::string lines = bytesOf("one\\r\\ntwo\\r\\nthree\\r\\nfour\\r\\nfive\\e[2;1H");
    std::string coloured;
    for (int i = 0; i < 50; ++i) coloured += bytesOf(i % 2 ? "\\e[1;44mww" : "\\e[0;35mww");
    for (const std::string_view toBottom : {"\\e[3;1H", "\\e[2;3r\\e[3;1H"})
        for (const std::string& text : {std::string(200, 'w'), coloured}) {
            SCOPED_TRACE(toBottom);
            // Nothing after the run scrolls again, so only the run itself can have dropped the
            // tail.
            const std::string run =
                bytesOf(toBottom) + bytesOf("\\e[2K") + text + bytesOf("\\r\\nend\\e[m");
            const auto resized = [&] {
                TerminalScreen screen = screenOfSize(6, 5);
                screen.feed(lines);
                screen.resize(6, 3, std::nullopt);
                return screen;
            };
            TerminalScreen whole = resized();
            ASSERT_FALSE(whole.resizeTail.empty());
            TerminalScreen single = resized();
            whole.feed(run);
            for (const char byte : run) single.feed(std::string_view(&byte, 1));
            EXPECT_TRUE(whole.resizeTail.empty());
            EXPECT_EQ(single, whole);
        }
}

}  // namespace
}  // namespace plumvane
