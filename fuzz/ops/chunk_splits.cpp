// The chunking target's interpreter: the screen after one feed of a stream must equal the screen
// after feeding it byte by byte and after feeding it in random pieces, because a chunk boundary
// is wherever the pseudo-terminal's read happened to stop. Whether a chunk reported a change is
// not part of the screen, but over all chunks some chunk must report one exactly when the single
// feed did.
#include "fuzz/ops/fuzz_input.h"
#include "fuzz/ops/fuzz_ops.h"
#include "tests/support/invariants.h"

namespace plumvane {

namespace {

// A small deterministic generator, so the same input always cuts the same way.
class Cuts {
public:
    explicit Cuts(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    // Mostly short pieces, sometimes long ones.
    std::size_t next() {
        state_ = state_ * 1103515245u + 12345u;
        const std::uint32_t r = state_ >> 8;
        return r % 8 == 0 ? 1 + r % 4096 : 1 + r % 17;
    }

private:
    std::uint32_t state_;
};

struct Fed {
    TerminalScreen screen;
    bool changed = false;
    FuzzFailure failure;
};

template <typename NextLength>
Fed feedInPieces(std::int64_t columns,
                 std::int64_t rows,
                 std::string_view stream,
                 NextLength nextLength) {
    Fed fed{TerminalScreen(columns, rows), false, std::nullopt};
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t length = std::min(nextLength(), stream.size() - at);
        fed.changed |= fed.screen.feed(stream.substr(at, length));
        at += length;
    }
    // The core target checks the invariants after every operation; here the screens only need
    // to be equal, so one check at the end keeps byte-by-byte feeding fast.
    if (auto broken = checkInvariants(fed.screen)) fed.failure = *broken;
    return fed;
}

}  // namespace

FuzzFailure runChunkSplits(std::span<const std::uint8_t> input) {
    FuzzInput in(input);
    const std::int64_t columns = 1 + in.byte() % 120;
    const std::int64_t rows = 1 + in.byte() % 40;
    const std::uint8_t seed = in.byte();
    const std::string_view stream = asText(in.rest());

    Fed whole{TerminalScreen(columns, rows), false, std::nullopt};
    whole.changed = whole.screen.feed(stream);
    if (auto broken = checkInvariants(whole.screen)) return "whole: " + *broken;
    Cuts cuts(seed);
    const Fed bytewise = feedInPieces(columns, rows, stream, [] { return std::size_t{1}; });
    const Fed random = feedInPieces(columns, rows, stream, [&] { return cuts.next(); });
    for (const Fed* fed : {&bytewise, &random}) {
        const char* name = fed == &bytewise ? "byte by byte" : "in random pieces";
        if (fed->failure) return std::string(name) + ": " + *fed->failure;
        if (!(fed->screen == whole.screen))
            return std::string("the screen fed ") + name + " differs from the one fed whole";
        if (fed->changed != whole.changed)
            return std::string("fed ") + name + ", a change was reported " +
                   (fed->changed ? "although the whole feed reported none" : "by no chunk");
    }
    return std::nullopt;
}

}  // namespace plumvane
