// The bytes of a key press, and the view's own key shortcuts, as pure functions of a KeyPress.
#include "view/key_encoding.h"

#include <algorithm>

namespace plumvane {

namespace {

// The modifiers that the "exactly" tests look at. Caps Lock, Num Lock and the keypad flag never
// take part, so a keypad plus counts as a plus.
constexpr Qt::KeyboardModifiers testedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool exactly(Qt::KeyboardModifiers held, Qt::KeyboardModifiers wanted) {
    return (held & testedModifiers) == wanted;
}

constexpr Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::ShiftModifier;

// Cursor and editing keys as xterm sends them. The cursor keys and Home/End take ESC O in
// application-cursor mode and ESC [ otherwise; the others never change, whatever the modifiers.
template <char P>
constexpr SpecialKeyTable makeTable() {
    return {{
        {Qt::Key_Return, "\r"},
        {Qt::Key_Enter, "\r"},
        {Qt::Key_Backspace, "\x7f"},
        {Qt::Key_Escape, "\x1b"},
        {Qt::Key_Insert, "\x1b[2~"},
        {Qt::Key_Delete, "\x1b[3~"},
        {Qt::Key_PageUp, "\x1b[5~"},
        {Qt::Key_PageDown, "\x1b[6~"},
        {Qt::Key_Left, P == 'O' ? "\x1bOD" : "\x1b[D"},
        {Qt::Key_Right, P == 'O' ? "\x1bOC" : "\x1b[C"},
        {Qt::Key_Down, P == 'O' ? "\x1bOB" : "\x1b[B"},
        {Qt::Key_Up, P == 'O' ? "\x1bOA" : "\x1b[A"},
        {Qt::Key_Home, P == 'O' ? "\x1bOH" : "\x1b[H"},
        {Qt::Key_End, P == 'O' ? "\x1bOF" : "\x1b[F"},
        {Qt::Key_F1, "\x1bOP"},
        {Qt::Key_F2, "\x1bOQ"},
        {Qt::Key_F3, "\x1bOR"},
        {Qt::Key_F4, "\x1bOS"},
        {Qt::Key_F5, "\x1b[15~"},
        {Qt::Key_F6, "\x1b[17~"},
        {Qt::Key_F7, "\x1b[18~"},
        {Qt::Key_F8, "\x1b[19~"},
        {Qt::Key_F9, "\x1b[20~"},
        {Qt::Key_F10, "\x1b[21~"},
        {Qt::Key_F11, "\x1b[23~"},
        {Qt::Key_F12, "\x1b[24~"},
    }};
}

constexpr SpecialKeyTable normalTable = makeTable<'['>();
constexpr SpecialKeyTable applicationTable = makeTable<'O'>();

struct EditingShortcut {
    Qt::KeyboardModifiers modifiers;
    int key;
    std::string_view bytes;
};

// Readline's and most shells' line editing: Ctrl-U kills the line, Ctrl-A and Ctrl-E go to its
// ends, Meta-d, Meta-b and Meta-f delete and move by words.
const EditingShortcut editingShortcuts[] = {
    {command, Qt::Key_Backspace, "\x15"},
    {command, Qt::Key_Left, "\x01"},
    {command, Qt::Key_Right, "\x05"},
    {Qt::AltModifier, Qt::Key_Delete,
     "\x1b"
     "d"},
    {Qt::AltModifier, Qt::Key_Left,
     "\x1b"
     "b"},
    {Qt::AltModifier, Qt::Key_Right,
     "\x1b"
     "f"},
};

struct FontSizeShortcut {
    Qt::KeyboardModifiers modifiers;
    int key;
    FontSizeAction action;
};

// With Shift held the layout has already turned "=" into "+", so the Shift rows have no "=".
const FontSizeShortcut fontSizeShortcuts[] = {
    {Qt::ControlModifier, Qt::Key_Plus, FontSizeAction::increase},
    {Qt::ControlModifier, Qt::Key_Equal, FontSizeAction::increase},
    {Qt::ControlModifier, Qt::Key_Minus, FontSizeAction::decrease},
    {Qt::ControlModifier, Qt::Key_0, FontSizeAction::reset},
    {command, Qt::Key_Plus, FontSizeAction::increase},
    {command, Qt::Key_Minus, FontSizeAction::decrease},
    {command, Qt::Key_0, FontSizeAction::reset},
};

struct ControlKey {
    int key;
    char byte;
};

// The control characters of the ASCII table, plus the digit row as VT220 keyboards and xterm send
// it: with Ctrl+Shift taken by the terminal's own shortcuts, Ctrl+2 and Ctrl+6 are the only ways
// to type NUL and RS on layouts where @ and ^ need Shift.
const ControlKey controlKeys[] = {
    {Qt::Key_Space, 0x00}, {Qt::Key_At, 0x00},
    {Qt::Key_2, 0x00},     {Qt::Key_BracketLeft, 0x1B},
    {Qt::Key_3, 0x1B},     {Qt::Key_Backslash, 0x1C},
    {Qt::Key_4, 0x1C},     {Qt::Key_BracketRight, 0x1D},
    {Qt::Key_5, 0x1D},     {Qt::Key_AsciiCircum, 0x1E},
    {Qt::Key_6, 0x1E},     {Qt::Key_Underscore, 0x1F},
    {Qt::Key_Slash, 0x1F}, {Qt::Key_7, 0x1F},
    {Qt::Key_8, 0x7F},     {Qt::Key_Question, 0x7F},
};

bool isBackTab(const KeyPress& press) {
    return press.key == Qt::Key_Backtab ||
           (press.key == Qt::Key_Tab && (press.modifiers & Qt::ShiftModifier));
}

}  // namespace

bool commandHeld(Qt::KeyboardModifiers modifiers) { return (modifiers & command) == command; }

const SpecialKeyTable& specialKeySequences(bool applicationCursorKeys) {
    return applicationCursorKeys ? applicationTable : normalTable;
}

std::optional<std::string_view> specialKeySequence(int key, bool applicationCursorKeys) {
    const SpecialKeyTable& table = specialKeySequences(applicationCursorKeys);
    auto it = std::find_if(table.begin(), table.end(),
                           [key](const KeySequence& entry) { return entry.key == key; });
    if (it == table.end()) return std::nullopt;
    return it->bytes;
}

std::optional<std::string_view> editingShortcut(const KeyPress& press) {
    for (const EditingShortcut& s : editingShortcuts)
        if (s.key == press.key && exactly(press.modifiers, s.modifiers)) return s.bytes;
    return std::nullopt;
}

std::optional<FontSizeAction> fontSizeShortcut(const KeyPress& press) {
    for (const FontSizeShortcut& s : fontSizeShortcuts)
        if (s.key == press.key && exactly(press.modifiers, s.modifiers)) return s.action;
    return std::nullopt;
}

std::optional<char> controlCharacter(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>(key - Qt::Key_A + 1);
    for (const ControlKey& c : controlKeys)
        if (c.key == key) return c.byte;
    return std::nullopt;
}

bool overridesShortcut(const KeyPress& press) {
    if (fontSizeShortcut(press) || editingShortcut(press)) return true;
    // Alt is Meta here, so an Alt chord that sends bytes belongs to the shell, not to a menu
    // mnemonic.
    if ((press.modifiers & Qt::AltModifier) && !commandHeld(press.modifiers))
        return std::holds_alternative<SendBytes>(decideKey(press, false));
    return false;
}

KeyDecision decideKey(const KeyPress& press, bool applicationCursorKeys) {
    if (auto action = fontSizeShortcut(press)) return *action;
    if (auto bytes = editingShortcut(press)) return SendBytes{std::string(*bytes)};
    if (commandHeld(press.modifiers)) return PassToBase{};

    std::string text;
    if (isBackTab(press)) {
        text = "\x1b[Z";
    } else if (auto entry = specialKeySequence(press.key, applicationCursorKeys)) {
        text = *entry;
    } else if (auto control = (press.modifiers & Qt::ControlModifier) ? controlCharacter(press.key)
                                                                      : std::nullopt) {
        text = std::string(1, *control);
    } else {
        // Alt never changes Qt's text, which is what Meta wants: Alt+f is ESC followed by "f".
        text = press.text;
    }
    if (text.empty()) return DropKey{};
    if (press.modifiers & Qt::AltModifier) text.insert(text.begin(), '\x1b');
    return SendBytes{std::move(text)};
}

}  // namespace plumvane
