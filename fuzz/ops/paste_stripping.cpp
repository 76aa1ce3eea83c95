// The paste target's interpreter: whatever the clipboard holds, a bracketed paste can contain no
// end marker but its own last one, its text is valid UTF-8, and text without a marker passes
// through unchanged.
#include "fuzz/ops/fuzz_input.h"
#include "fuzz/ops/fuzz_ops.h"
#include "tests/support/invariants.h"
#include "view/paste.h"

namespace plumvane {

FuzzFailure runPasteStripping(std::span<const std::uint8_t> input) {
    const std::string_view text = asText(input);
    const std::string stripped = stripPasteEndMarker(text);
    if (stripped.find(pasteEndMarker) != std::string::npos) return "an end marker survived";
    if (!isWellFormedUtf8(stripped)) return "the stripped text is not valid UTF-8";
    if (text.find(pasteEndMarker) == std::string_view::npos && stripped != validUtf8(text))
        return "text without an end marker was changed";

    const std::string bytes = pasteBytes(text, true);
    if (bytes.substr(0, pasteStartMarker.size()) != pasteStartMarker)
        return "a bracketed paste does not start with the start marker";
    if (bytes.find(pasteEndMarker) != bytes.size() - pasteEndMarker.size())
        return "a bracketed paste holds an end marker before its last one";
    if (pasteBytes(text, false) != convertLineEnds(text))
        return "an unbracketed paste was filtered";
    return std::nullopt;
}

}  // namespace plumvane
