// Key presses to bytes and shortcuts, as tables of plain KeyPress records.
#include "view/key_encoding.h"

#include <gtest/gtest.h>

namespace plumvane {
namespace {

constexpr auto none = Qt::NoModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto alt = Qt::AltModifier;
// Ctrl+Shift stands in for Command, which leaves plain Ctrl free: Ctrl+C sends 0x03 while
// Ctrl+Shift+C goes to the menus.
const Qt::KeyboardModifiers command = ctrl | shift;

// Takes the modifiers before the text, while KeyPress lists the text first, so the initialiser
// swaps them. With the text left out, the expected bytes must come from the key code and modifiers
// alone.
KeyPress key(int k, Qt::KeyboardModifiers m = none, std::string text = {}) {
    return {k, std::move(text), m};
}

struct SendCase {
    const char* name;
    KeyPress press;
    // Picks the form for the arrows, Home and End: Up is ESC [ A when false and ESC O A when true.
    // Page Up keeps one form in both modes.
    bool applicationCursorKeys;
    std::string bytes;  // empty: the key sends nothing
};

// Literals such as "\x1b" "f" are split because a hex escape takes every hex digit after it, so
// "\x1bf" would be one escape. NUL is written std::string(1, '\0'), since a "\0" literal would
// give an empty string, which this table reads as nothing sent. For letters and brackets the
// control character equals the key's ASCII code masked with 0x1f: C is 0x43 and gives 0x03, [ is
// 0x5b and gives 0x1b. Ctrl+2, Ctrl+6 and Ctrl+/ do not fit that mask, and Ctrl+1 sends its text.
const SendCase sendCases[] = {
    {"up", key(Qt::Key_Up), false, "\x1b[A"},
    {"up application", key(Qt::Key_Up), true, "\x1bOA"},
    {"left application", key(Qt::Key_Left), true, "\x1bOD"},
    {"home", key(Qt::Key_Home), false, "\x1b[H"},
    {"home application", key(Qt::Key_Home), true, "\x1bOH"},
    {"end application", key(Qt::Key_End), true, "\x1bOF"},
    {"page up keeps its form", key(Qt::Key_PageUp), true, "\x1b[5~"},
    {"insert", key(Qt::Key_Insert), false, "\x1b[2~"},
    {"forward delete", key(Qt::Key_Delete, none, "\x7f"), false, "\x1b[3~"},
    {"f1 always ESC O", key(Qt::Key_F1), false, "\x1bOP"},
    {"f4", key(Qt::Key_F4), true, "\x1bOS"},
    {"f5", key(Qt::Key_F5), false, "\x1b[15~"},
    {"f6 skips 16", key(Qt::Key_F6), false, "\x1b[17~"},
    {"f11 skips 22", key(Qt::Key_F11), false, "\x1b[23~"},
    {"f12", key(Qt::Key_F12), false, "\x1b[24~"},
    {"control up is up", key(Qt::Key_Up, ctrl), false, "\x1b[A"},
    {"control f1 is f1", key(Qt::Key_F1, ctrl), false, "\x1bOP"},
    {"shift up is up", key(Qt::Key_Up, shift), false, "\x1b[A"},
    // Qt reports Backspace as text 0x08; terminals send DEL.
    {"backspace", key(Qt::Key_Backspace, none, "\b"), false, "\x7f"},
    {"return", key(Qt::Key_Return, none, "\r"), false, "\r"},
    {"keypad enter", key(Qt::Key_Enter, Qt::KeypadModifier, "\r"), false, "\r"},
    {"escape", key(Qt::Key_Escape, none, "\x1b"), false, "\x1b"},
    {"tab", key(Qt::Key_Tab, none, "\t"), false, "\t"},
    {"back tab", key(Qt::Key_Backtab, shift), false, "\x1b[Z"},
    {"shift tab as Tab", key(Qt::Key_Tab, shift, "\t"), false, "\x1b[Z"},
    {"alt shift tab", key(Qt::Key_Backtab, alt | shift), false, "\x1b\x1b[Z"},
    // Alt is Meta.
    {"alt f", key(Qt::Key_F, alt, "f"), false,
     "\x1b"
     "f"},
    {"alt return", key(Qt::Key_Return, alt, "\r"), false, "\x1b\r"},
    {"alt up", key(Qt::Key_Up, alt), true, "\x1b\x1bOA"},
    {"alt left is word left", key(Qt::Key_Left, alt), false,
     "\x1b"
     "b"},
    {"alt right is word right", key(Qt::Key_Right, alt), false,
     "\x1b"
     "f"},
    {"alt delete is delete word", key(Qt::Key_Delete, alt), false,
     "\x1b"
     "d"},
    // The word shortcuts need exactly Alt: with Shift too, Meta plus the plain arrow.
    {"alt shift left", key(Qt::Key_Left, alt | shift), false, "\x1b\x1b[D"},
    // Exactly Ctrl+Shift (Command) edits the line.
    {"command backspace", key(Qt::Key_Backspace, command), false, "\x15"},
    {"command left", key(Qt::Key_Left, command), false, "\x01"},
    {"command right", key(Qt::Key_Right, command), false, "\x05"},
    // Ctrl chords: the control character comes from the key, whatever Qt's text says.
    {"ctrl c synthetic", key(Qt::Key_C, ctrl, "c"), false, "\x03"},
    {"ctrl c real", key(Qt::Key_C, ctrl, "\x03"), false, "\x03"},
    {"ctrl a", key(Qt::Key_A, ctrl), false, "\x01"},
    {"ctrl z", key(Qt::Key_Z, ctrl), false, "\x1a"},
    {"ctrl space", key(Qt::Key_Space, ctrl, " "), false, std::string(1, '\0')},
    {"ctrl 2", key(Qt::Key_2, ctrl, "2"), false, std::string(1, '\0')},
    {"ctrl bracket left", key(Qt::Key_BracketLeft, ctrl), false, "\x1b"},
    {"ctrl backslash", key(Qt::Key_Backslash, ctrl), false, "\x1c"},
    {"ctrl bracket right", key(Qt::Key_BracketRight, ctrl), false, "\x1d"},
    {"ctrl 6", key(Qt::Key_6, ctrl), false, "\x1e"},
    {"ctrl /", key(Qt::Key_Slash, ctrl), false, "\x1f"},
    {"ctrl alt x", key(Qt::Key_X, ctrl | alt, "x"), false, "\x1b\x18"},
    {"ctrl 1 keeps its text", key(Qt::Key_1, ctrl, "1"), false, "1"},
    // Text as the layout produced it, UTF-8 unchanged.
    {"letter", key(Qt::Key_A, none, "a"), false, "a"},
    {"shifted letter", key(Qt::Key_A, shift, "A"), false, "A"},
    {"non ascii", key(Qt::Key_Eacute, none, "\xc3\xa9"), false, "\xc3\xa9"},
    {"f13 sends its text", key(Qt::Key_F13, none, "x"), false, "x"},
    {"empty text outside the table", key(Qt::Key_F13), false, ""},
    {"modifier alone", key(Qt::Key_Shift, shift), false, ""},
    {"keypad flag ignored", key(Qt::Key_Up, Qt::KeypadModifier), true, "\x1bOA"},
};

class SendTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendTest, Bytes) {
    const SendCase& c = GetParam();
    KeyDecision decision = decideKey(c.press, c.applicationCursorKeys);
    // An empty expectation must come back as DropKey itself; PassToBase, which would hand the key
    // on, fails the case.
    if (c.bytes.empty())
        EXPECT_EQ(decision, KeyDecision(DropKey{}));
    else
        EXPECT_EQ(decision, KeyDecision(SendBytes{c.bytes}));
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and names must be
// unique within a table. "ctrl /" becomes "ctrl__", so a new case called "ctrl -" would clash with
// it. The cast is needed because isalnum is undefined for most negative values, which a plain char
// can hold.
std::string caseName(const char* name) {
    std::string s = name;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Table, SendTest, ::testing::ValuesIn(sendCases), [](const auto& info) {
    return caseName(info.param.name);
});

// Pairs what a press does with whether it is claimed, because the claim does not follow from the
// decision: Alt+F and Ctrl+PageUp both send bytes, yet only the first is claimed.
struct ShortcutCase {
    const char* name;
    KeyPress press;
    KeyDecision decision;
    bool overrides;  // claimed before the menus' shortcuts
};

// One extra modifier can change the outcome. Ctrl+= grows the font, but adding Alt makes it Meta
// plus text, ESC =; Ctrl+Shift+Left sends 0x01, but adding Alt hands it to the menus.
const ShortcutCase shortcutCases[] = {
    {"ctrl equal grows", key(Qt::Key_Equal, ctrl, "="), FontSizeAction::increase, true},
    {"ctrl plus grows", key(Qt::Key_Plus, ctrl, "+"), FontSizeAction::increase, true},
    {"ctrl keypad plus grows", key(Qt::Key_Plus, ctrl | Qt::KeypadModifier, "+"),
     FontSizeAction::increase, true},
    {"ctrl minus shrinks", key(Qt::Key_Minus, ctrl, "-"), FontSizeAction::decrease, true},
    {"ctrl 0 resets", key(Qt::Key_0, ctrl, "0"), FontSizeAction::reset, true},
    {"command plus grows", key(Qt::Key_Plus, command, "+"), FontSizeAction::increase, true},
    {"command minus shrinks", key(Qt::Key_Minus, command), FontSizeAction::decrease, true},
    {"command 0 resets", key(Qt::Key_0, command), FontSizeAction::reset, true},
    // With Shift the layout turns "=" into "+"; an "=" with Shift is not a font key.
    {"command equal is a menu key", key(Qt::Key_Equal, command), PassToBase{}, false},
    {"ctrl alt equal is not", key(Qt::Key_Equal, ctrl | alt, "="), SendBytes{"\x1b="}, true},
    // Command keys go to the menus, apart from the editing shortcuts.
    {"command c to the menus", key(Qt::Key_C, command, "C"), PassToBase{}, false},
    {"command v to the menus", key(Qt::Key_V, command, "V"), PassToBase{}, false},
    {"command up to the menus", key(Qt::Key_Up, command), PassToBase{}, false},
    {"command alt left to the menus", key(Qt::Key_Left, command | alt), PassToBase{}, false},
    {"command left edits", key(Qt::Key_Left, command), SendBytes{"\x01"}, true},
    // Alt chords are Meta: claimed before any menu mnemonic.
    {"alt f claimed", key(Qt::Key_F, alt, "f"),
     SendBytes{"\x1b"
               "f"},
     true},
    {"alt shift alone is not", key(Qt::Key_Shift, alt | shift), DropKey{}, false},
    // Plain keys are left to any shortcut the window defines (Ctrl+PageUp switches tabs).
    {"ctrl page up", key(Qt::Key_PageUp, ctrl), SendBytes{"\x1b[5~"}, false},
    {"plain letter", key(Qt::Key_Q, none, "q"), SendBytes{"q"}, false},
};

class ShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutTest, Decision) {
    const ShortcutCase& c = GetParam();
    // Shortcut cases run with application cursor keys off, so a case that expects a plain arrow
    // sequence needs the ESC [ form. overridesShortcut takes the press alone, so that mode is no
    // input to the claim.
    EXPECT_EQ(decideKey(c.press, false), c.decision);
    EXPECT_EQ(overridesShortcut(c.press), c.overrides);
}

INSTANTIATE_TEST_SUITE_P(Table,
                         ShortcutTest,
                         ::testing::ValuesIn(shortcutCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(SpecialKeySequences, EveryKeyOnceAndOnlyCursorKeysFollowTheMode) {
    const SpecialKeyTable& normal = specialKeySequences(false);
    const SpecialKeyTable& application = specialKeySequences(true);
    for (std::size_t i = 0; i < normal.size(); ++i) {
        for (std::size_t j = i + 1; j < normal.size(); ++j) EXPECT_NE(normal[i].key, normal[j].key);
        // Both tables must list the keys in the same order; the test stops here otherwise, since
        // the byte checks below would compare two different keys.
        ASSERT_EQ(normal[i].key, application[i].key);
        // A cursor key is recognised by its shape, ESC [ and one final byte: ESC [ A has three
        // bytes and must become ESC O A. Page Up, ESC [ 5 ~, has four, and F1, ESC O P, starts
        // differently, so both must stay unchanged. A new three-byte ESC [ entry would be held to
        // the cursor rule too.
        const bool cursor = normal[i].bytes.starts_with("\x1b[") && normal[i].bytes.size() == 3;
        if (cursor)
            EXPECT_EQ(application[i].bytes, "\x1bO" + std::string(normal[i].bytes.substr(2)));
        else
            EXPECT_EQ(application[i].bytes, normal[i].bytes);
    }
}

}  // namespace
}  // namespace plumvane
