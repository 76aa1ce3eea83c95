// Key presses as plain records, and the pure decisions the view makes about them: which bytes a
// key sends to the shell, which keys are the view's own shortcuts (font size, line editing), and
// which are left to the window's menus. No widget and no event object is involved, so all of it
// is tested as tables.
#pragma once

#include <Qt>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plumvane {

// What the view needs of a key event: the Qt::Key (Shift already applied by the layout), the text
// the window system produced (UTF-8), and the modifiers held.
struct KeyPress {
    int key = 0;
    std::string text;
    Qt::KeyboardModifiers modifiers;
};

// The three font-size commands of the shared renderer.
enum class FontSizeAction { increase, decrease, reset };

// One entry of specialKeySequences: the key and the bytes it sends.
struct KeySequence {
    int key;
    std::string_view bytes;
};
using SpecialKeyTable = std::array<KeySequence, 26>;

// What the view does with a key press.
struct SendBytes {
    std::string bytes;
    bool operator==(const SendBytes&) const = default;
};
struct PassToBase {
    bool operator==(const PassToBase&) const = default;
};
struct DropKey {
    bool operator==(const DropKey&) const = default;
};
using KeyDecision = std::variant<FontSizeAction, SendBytes, PassToBase, DropKey>;

// Linux has no Command key: terminal shortcuts are read as Ctrl+Shift held together, the
// convention Linux terminals share, so that plain Ctrl chords stay control characters.
bool commandHeld(Qt::KeyboardModifiers modifiers);

// The keys whose bytes do not come from the key's text; the cursor keys follow the
// application-cursor mode the shell has set.
const SpecialKeyTable& specialKeySequences(bool applicationCursorKeys);
std::optional<std::string_view> specialKeySequence(int key, bool applicationCursorKeys);

// Line-editing shortcuts (exactly Ctrl+Shift or exactly Alt with Backspace, Delete or an arrow).
std::optional<std::string_view> editingShortcut(const KeyPress& press);

// The font-size keys: exactly Ctrl with + = - 0, or exactly Ctrl+Shift with + - 0.
std::optional<FontSizeAction> fontSizeShortcut(const KeyPress& press);

// The ASCII control character of a Ctrl chord, computed from the key, because Qt's text for a
// Ctrl chord is not reliable (synthetic events carry the plain letter).
std::optional<char> controlCharacter(int key);

// Whether the view claims the key before the menus' shortcuts see it: its own font-size and
// Ctrl+Shift editing keys. Everything else stays available to the menus.
bool overridesShortcut(const KeyPress& press);

// The whole key-press decision, in order: font size, editing shortcuts, Command keys to the
// base class, then the table, back tab and the text, with Alt as Meta.
KeyDecision decideKey(const KeyPress& press, bool applicationCursorKeys);

}  // namespace plumvane
