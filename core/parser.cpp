// The byte-level parser: one step function per Escape state, UTF-8 assembly, and the reading of
// control-sequence parameters. It recognises sequences and hands each complete function to the
// control functions or each character to put; it never writes cells itself and never answers.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/ascii_segment.h"
#include "core/parameter_text.h"
#include "core/sequence_scan.h"
#include "core/terminal_screen.h"
#include "core/text_scan.h"

namespace plumvane {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// The text of a complete sequence: the character itself, or one U+FFFD per maximal invalid
// subpart. Every byte after the lead is a continuation byte, so once the second byte fits the
// rest do too; when it does not, the lead and each continuation byte are subparts of their own.
CellText decodeAssembled(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes.size() >= 2 && secondByteFits(bytes[0], bytes[1])) return CellText(text);
    // At most four replacement characters of three bytes: exactly a cell's capacity.
    std::array<char, CellText::capacity> replaced{};
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
        std::copy(replacementCharacter.begin(), replacementCharacter.end(),
                  replaced.begin() + 3 * i);
    return CellText(std::string_view(replaced.data(), 3 * std::min<std::size_t>(bytes.size(), 4)));
}

}  // namespace

class TerminalScreen::StaleBlanksScope {
public:
    explicit StaleBlanksScope(TerminalScreen& screen) : screen_(screen) {
        screen_.staleBlanks_.allowed = true;
    }
    ~StaleBlanksScope() {
        screen_.staleBlanks_.allowed = false;
        screen_.writeStaleRows();
    }
    StaleBlanksScope(const StaleBlanksScope&) = delete;
    StaleBlanksScope& operator=(const StaleBlanksScope&) = delete;

private:
    TerminalScreen& screen_;
};

// In the normal state, printable runs, whole characters and whole control sequences that lie
// inside the chunk are taken at once, and a run of text that scrolls a screenful or more has the
// rows that scroll off archived straight from its bytes; everything else, and anything a chunk
// boundary cuts, goes through the state machine one byte at a time. All give the same screen,
// so feeding a stream in chunks of any size, down to one byte, gives the same result.
bool TerminalScreen::feed(std::span<const std::uint8_t> bytes) {
    const StaleBlanksScope staleBlanks(*this);
    bool changed = false;
    std::size_t i = 0;
    std::size_t scannedTo = 0;  // the plain run before this was already looked at whole
    while (i < bytes.size()) {
        if (escape == Escape::normal && utf8Length == 0) {
            const std::uint8_t byte = bytes[i];
            // Control sequences come between runs far more often than runs start: their ESC is
            // passed over before the screen's state is looked at.
            if (byte != 0x1B && i >= scannedTo && canArchiveAhead()) {
                const ArchivedAhead ahead = archiveAhead(bytes.subspan(i));
                scannedTo = i + ahead.scanned;
                if (ahead.taken > 0) {
                    i += ahead.taken;
                    changed = true;
                    continue;
                }
            }
            if (isPrintableASCII(byte)) {
                i += putPrintableRun(bytes.subspan(i));
                changed = true;
                continue;
            }
            if (byte >= 0xC2) {
                if (const std::size_t n = putWholeCharacter(bytes.subspan(i))) {
                    changed = true;
                    i += n;
                    continue;
                }
            } else if (byte == 0x1B) {
                if (const std::size_t n = wholeControlSequences(bytes.subspan(i), changed)) {
                    i += n;
                    continue;
                }
            }
        }
        changed |= step(bytes[i++]);
    }
    return changed;
}

// A well-formed UTF-8 character, all of it in the chunk: the same put as assembling it byte by
// byte in `utf8` would make.
std::size_t TerminalScreen::putWholeCharacter(std::span<const std::uint8_t> bytes) {
    const std::size_t length = wholeCharacterLength(bytes);
    if (length == 0) return 0;
    put(CellText(std::string_view(reinterpret_cast<const char*>(bytes.data()), length)));
    return length;
}

// ESC [, `length` parameter bytes and a final byte, all in the chunk and within the kept
// parameter length: dispatched from where they lie, as the byte-by-byte steps would after
// collecting them in `parameters`. SGR, most of what comes between runs of text, is read from
// the chunk when its parameters are plain numbers (and may start archiving coloured text ahead).
// The other functions with at most two short numbers, nearly every cursor motion, erasure and
// shift, have them read as words when sixteen bytes from the parameters on lie in the chunk.
[[gnu::always_inline]] inline std::size_t TerminalScreen::takeControlSequence(
    std::span<const std::uint8_t> bytes,
    std::size_t length,
    std::uint8_t final,
    bool wordsInChunk,
    bool& changed) {
    const char* const text = reinterpret_cast<const char*>(bytes.data()) + 2;
    LeadingValues values;
    if (final == 'm') {
        if (const std::size_t n =
                takeRendition(bytes, wordsInChunk ? length : unknownParameterEnd, changed))
            return n;
    } else if (wordsInChunk && readShortValues(text, length, values)) {
        changed |= dispatchControlFunction(final, values.first, values.second, values.pieces);
        return length + 3;
    }
    changed |= dispatchControlSequence(final, std::string_view(text, length));
    return length + 3;
}

// A whole control sequence that the sixteen bytes after ESC [ tell the end of: nearly every one.
// Its length, or 0 for anything else (wholeControlSequence then looks further).
[[gnu::always_inline]] inline std::size_t TerminalScreen::shortControlSequence(
    std::span<const std::uint8_t> bytes, bool& changed) {
    if (bytes.size() < 2 + unknownParameterEnd || bytes[1] != '[') return 0;
    const ParameterEnd end = parameterEnd16(bytes.data() + 2);
    if (end.length == unknownParameterEnd || end.next < 0x40 || end.next > 0x7E) return 0;
    return takeControlSequence(bytes, end.length, end.next, true, changed);
}

// The same for a sequence with longer parameters, or near the end of the chunk, found byte by
// byte; 0 when it does not end inside the chunk and the kept parameter length.
std::size_t TerminalScreen::wholeControlSequence(std::span<const std::uint8_t> bytes,
                                                 bool& changed) {
    if (bytes.size() < 3 || bytes[0] != 0x1B || bytes[1] != '[') return 0;
    const std::size_t limit = std::min(bytes.size(), 2 + maxParameterBytes);
    std::size_t end = 2;
    while (end < limit && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
    if (end == bytes.size() || bytes[end] < 0x40 || bytes[end] > 0x7E) return 0;
    return takeControlSequence(bytes, end - 2, bytes[end], false, changed);
}

// Full-screen programs send sequences back to back (a cursor motion, then an erasure or a
// shift), with short texts between them: they are taken one after another here rather than
// each through the loop in feed, and so is coloured output, SGR sequences with texts between
// them. A text is taken only as far as it fits the cursor's row, so that wrapping, scrolling
// and archiving stay with feed.
std::size_t TerminalScreen::wholeControlSequences(std::span<const std::uint8_t> bytes,
                                                  bool& changed) {
    std::size_t at = 0;
    bool visible = false;
    while (true) {
        std::size_t n = shortControlSequence(bytes.subspan(at), visible);
        if (n == 0 && (n = wholeControlSequence(bytes.subspan(at), visible)) == 0) break;
        at += n;
        if (at == bytes.size()) break;
        if (bytes[at] != 0x1B) {
            // A text that starts on an empty bottom row may scroll screenfuls: feed archives
            // it ahead.
            if (wrapPending || !isPrintableASCII(bytes[at]) ||
                (row == scrollBottom && canArchiveAhead()))
                break;
            at += putRenditionRunInRow(*this, bytes.subspan(at));
            visible = true;
            if (at == bytes.size() || bytes[at] != 0x1B) break;
        }
    }
    changed |= visible;
    return at;
}

// Printable ASCII goes to put without decoding: one cell per byte, no allocation. The single
// printable byte of stepNormal comes here too, so there is one printing path, whatever the runs.
std::size_t TerminalScreen::putPrintableRun(std::span<const std::uint8_t> bytes) {
    std::size_t n = printableRunLength(bytes);
    if (n > 0) putASCII(bytes.first(n));
    return n;
}

bool TerminalScreen::step(std::uint8_t byte) {
    bool changed = false;
    if (utf8Length != 0) {
        if (isContinuation(byte)) return continueUtf8(byte);
        // The pending sequence is cut short: one U+FFFD for it, then the byte is itself.
        put(CellText(replacementCharacter));
        utf8.clear();
        utf8Length = 0;
        changed = true;
    }
    switch (escape) {
        case Escape::normal: return stepNormal(byte) || changed;
        case Escape::escape: return stepEscape(byte) || changed;
        case Escape::characterSet:
            escape = Escape::normal;  // the designator is dropped: character sets are not switched
            return changed;
        case Escape::csi: return stepControlSequence(byte) || changed;
        case Escape::string: return stepString(byte) || changed;
        case Escape::stringEscape: return stepStringEscape(byte) || changed;
    }
    return changed;
}

bool TerminalScreen::continueUtf8(std::uint8_t byte) {
    utf8.push_back(byte);
    if (static_cast<std::int64_t>(utf8.size()) < utf8Length) return false;
    put(decodeAssembled(utf8));
    utf8.clear();
    utf8Length = 0;
    return true;
}

bool TerminalScreen::stepNormal(std::uint8_t byte) {
    switch (byte) {
        case 0x08: setCursor(row, column - 1); return true;            // BS
        case 0x09: setCursor(row, 8 * (column / 8) + 8); return true;  // HT: fixed stops every 8
        case 0x0A:
        case 0x0B:
        case 0x0C: lineFeed(false); return true;           // LF, VT, FF
        case 0x0D: setCursor(row, 0); return true;         // CR
        case 0x1B: escape = Escape::escape; return false;  // ESC
        default: break;
    }
    if (isPrintableASCII(byte)) return putPrintableRun(std::span(&byte, 1)) > 0;
    if (const std::int64_t length = sequenceLength(byte); length != 0) {
        utf8.assign(1, byte);
        utf8Length = length;
        return false;
    }
    if (byte >= 0x80) {  // a stray continuation byte, C0, C1, F5...FF: never valid UTF-8
        put(CellText(replacementCharacter));
        return true;
    }
    return false;  // the other C0 controls and DEL, BEL included, do nothing
}

bool TerminalScreen::stepEscape(std::uint8_t byte) {
    escape = Escape::normal;
    switch (byte) {
        case ']':
        case '^':
        case '_':
        case 'P':  // OSC, PM, APC, DCS: skipped up to their end
            escape = Escape::string;
            return false;
        case '[':
            parameters.clear();
            escape = Escape::csi;
            return false;
        case '(':
        case ')':
        case '*':
        case '+':  // character-set designation
            escape = Escape::characterSet;
            return false;
        default: return escapeFunction(byte);
    }
}

bool TerminalScreen::stepControlSequence(std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x3F) {
        if (parameters.size() < maxParameterBytes) parameters.push_back(byte);
        return false;
    }
    // Leaving the sequence, the collected bytes are dropped (their storage is kept), so that the
    // state after a sequence is the same however it ended.
    if (byte >= 0x40 && byte <= 0x7E) {
        escape = Escape::normal;
        const bool changed = dispatchControlSequence(byte);
        parameters.clear();
        return changed;
    }
    // ESC starts a new sequence; any other control byte abandons this one and is not executed.
    escape = byte == 0x1B ? Escape::escape : Escape::normal;
    parameters.clear();
    return false;
}

// Nothing times out: an unterminated string swallows output until BEL or ESC \ arrives.
bool TerminalScreen::stepString(std::uint8_t byte) {
    if (byte == 0x1B) escape = Escape::stringEscape;
    if (byte == 0x07) escape = Escape::normal;
    return false;
}

bool TerminalScreen::stepStringEscape(std::uint8_t byte) {
    escape = byte == 0x5C ? Escape::normal : Escape::string;
    return false;
}

TerminalScreen::Parameters TerminalScreen::parseParameters() const {
    return parseParameters(
        std::string_view(reinterpret_cast<const char*>(parameters.data()), parameters.size()));
}

}  // namespace plumvane
