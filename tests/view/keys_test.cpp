// Keys through real QKeyEvents (Qt Test, which also runs the shortcut override and the window's
// shortcuts first), with the bytes the shell actually received.
#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "render/terminal_renderer.h"
#include "tests/view/view_harness.h"

namespace plumvane::testing {
namespace {

constexpr auto none = Qt::NoModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto alt = Qt::AltModifier;

// One row of the key table: the key press, the cursor key mode in force when it happens, and the
// exact bytes expected. Empty bytes mean that the press must send nothing.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool applicationCursorKeys;
    // A std::string rather than a C string, because Ctrl+Space expects a single zero byte, which a
    // string literal would turn into an empty string.
    std::string bytes;
};

// Escape followed by b or f is written as two adjacent literals, since both letters are hex digits
// and "\x1bb" would be read as one oversized escape. The rows named "command" press Ctrl+Shift.
// Control alone leaves Up and F1 with their plain bytes, while Alt+Left sends escape b and
// Alt+Shift+Left sends an extra escape before the plain sequence.
const KeyCase keyCases[] = {
    {"up", Qt::Key_Up, none, false, "\x1b[A"},
    {"up application", Qt::Key_Up, none, true, "\x1bOA"},
    {"home", Qt::Key_Home, none, false, "\x1b[H"},
    {"home application", Qt::Key_Home, none, true, "\x1bOH"},
    {"right application", Qt::Key_Right, none, true, "\x1bOC"},
    {"page down application", Qt::Key_PageDown, none, true, "\x1b[6~"},
    {"f1", Qt::Key_F1, none, true, "\x1bOP"},
    {"f10", Qt::Key_F10, none, false, "\x1b[21~"},
    {"control up", Qt::Key_Up, ctrl, false, "\x1b[A"},
    {"control f1", Qt::Key_F1, ctrl, false, "\x1bOP"},
    {"back tab", Qt::Key_Backtab, shift, false, "\x1b[Z"},
    {"shift tab", Qt::Key_Tab, shift, false, "\x1b[Z"},
    {"alt shift tab", Qt::Key_Backtab, alt | shift, false, "\x1b\x1b[Z"},
    {"tab stays in the terminal", Qt::Key_Tab, none, false, "\t"},
    {"alt left", Qt::Key_Left, alt, false,
     "\x1b"
     "b"},
    {"alt shift left", Qt::Key_Left, alt | shift, false, "\x1b\x1b[D"},
    {"alt f", Qt::Key_F, alt, false,
     "\x1b"
     "f"},
    {"alt return", Qt::Key_Return, alt, false, "\x1b\r"},
    {"backspace", Qt::Key_Backspace, none, false, "\x7f"},
    {"command backspace", Qt::Key_Backspace, ctrl | shift, false, "\x15"},
    {"command left", Qt::Key_Left, ctrl | shift, false, "\x01"},
    {"command right", Qt::Key_Right, ctrl | shift, false, "\x05"},
    {"command up is left to the window", Qt::Key_Up, ctrl | shift, false, ""},
    {"command c is left to the window", Qt::Key_C, ctrl | shift, false, ""},
    {"ctrl c", Qt::Key_C, ctrl, false, "\x03"},
    {"ctrl space", Qt::Key_Space, ctrl, false, std::string(1, '\0')},
    {"ctrl bracket", Qt::Key_BracketLeft, ctrl, false, "\x1b"},
    {"letter", Qt::Key_Q, none, false, "q"},
    {"escape", Qt::Key_Escape, none, false, "\x1b"},
    {"no text outside the table", Qt::Key_F13, none, false, ""},
    {"modifier alone", Qt::Key_Control, ctrl, false, ""},
};

class KeysTest : public ::testing::TestWithParam<KeyCase> {
protected:
    // One window serves the whole table, so its terminal modes carry over from one case to the
    // next.
    static void SetUpTestSuite() { window = new TestWindow(); }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
    }
    static TestWindow* window;
};
TestWindow* KeysTest::window = nullptr;

TEST_P(KeysTest, SendsBytes) {
    const KeyCase& c = GetParam();
    // The mode is set in both directions because the window is shared. Without the reset, "home"
    // would inherit the mode from "up application" and send "\x1bOH" instead of "\x1b[H".
    window->feed(c.applicationCursorKeys ? "\x1b[?1h" : "\x1b[?1l");
    ASSERT_EQ(window->screen().applicationCursorKeys, c.applicationCursorKeys);
    QTest::keyClick(&window->view(), c.key, c.modifiers);
    EXPECT_EQ(window->takeReceived(), c.bytes);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "up application"
// becomes "up_application". Names must also stay distinct after the replacement.
INSTANTIATE_TEST_SUITE_P(Table, KeysTest, ::testing::ValuesIn(keyCases), [](const auto& info) {
    std::string s = info.param.name;
    // The cast matters because isalnum is undefined for negative char values.
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

// The window's menus get the Ctrl+Shift keys the view leaves alone, and never the ones it
// claims for itself.
TEST(KeyShortcuts, MenusGetOnlyTheKeysTheViewLeaves) {
    TestWindow window;
    // The window is the parent of the three actions and deletes them.
    auto* copy = new QAction(&window.window());
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    auto* lineStart = new QAction(&window.window());
    // The same press as the "command left" row, so a menu that took it would keep the view from
    // sending "\x01".
    lineStart->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left));
    auto* bigger = new QAction(&window.window());
    bigger->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    // A shortcut takes effect only once its action belongs to a widget.
    window.window().addActions({copy, lineStart, bigger});
    QSignalSpy copies(copy, &QAction::triggered);
    QSignalSpy lineStarts(lineStart, &QAction::triggered);
    QSignalSpy biggers(bigger, &QAction::triggered);

    QTest::keyClick(&window.view(), Qt::Key_C, ctrl | shift);
    QTest::keyClick(&window.view(), Qt::Key_Left, ctrl | shift);
    const double before = window.view().renderer->font().pointSizeF();
    QTest::keyClick(&window.view(), Qt::Key_Equal, ctrl);

    EXPECT_EQ(copies.count(), 1);
    EXPECT_EQ(lineStarts.count(), 0);
    EXPECT_EQ(biggers.count(), 0);
    // One point larger shows that Ctrl+= reached the view although an action holds the same
    // shortcut.
    EXPECT_EQ(window.view().renderer->font().pointSizeF(), before + 1);
    // The byte comes from Ctrl+Shift+Left alone; the copy and font keys add nothing.
    EXPECT_EQ(window.takeReceived(), "\x01");
}

TEST(KeyShortcuts, FontSizeKeysResizeTheGridAndSendNothing) {
    TestWindow window;
    TerminalView& view = window.view();
    // The sizes below are counted from the launch size, so the test does not depend on the
    // configured font.
    const double launch = view.renderer->launchFont().pointSizeF();
    const std::int64_t columns = window.screen().columns;

    QTest::keyClick(&view, Qt::Key_Equal, ctrl);
    EXPECT_EQ(view.renderer->font().pointSizeF(), launch + 1);
    QTest::keyClick(&view, Qt::Key_Plus, ctrl | shift);
    EXPECT_EQ(view.renderer->font().pointSizeF(), launch + 2);
    // The renderer relayouts its views: bigger cells, fewer columns, and the pseudo-terminal
    // follows.
    EXPECT_LT(window.screen().columns, columns);
    QTest::keyClick(&view, Qt::Key_Minus, ctrl);
    EXPECT_EQ(view.renderer->font().pointSizeF(), launch + 1);
    // With Shift, "=" is not a font key.
    QTest::keyClick(&view, Qt::Key_Equal, ctrl | shift);
    EXPECT_EQ(view.renderer->font().pointSizeF(), launch + 1);
    // Ctrl+0 goes back to the launch size from wherever the font is, here from one point above it,
    // and the grid regains its first column count.
    QTest::keyClick(&view, Qt::Key_0, ctrl);
    EXPECT_EQ(view.renderer->font().pointSizeF(), launch);
    EXPECT_EQ(window.screen().columns, columns);
    EXPECT_EQ(window.takeReceived(), "");

    // At the upper bound the key is swallowed without effect.
    QFont huge = view.renderer->font();
    huge.setPointSizeF(128);
    // Setting the font directly leaves the launch size alone, which is why Ctrl+0 can still return
    // to it below.
    view.renderer->setFont(huge);
    QTest::keyClick(&view, Qt::Key_Equal, ctrl);
    EXPECT_EQ(view.renderer->font().pointSizeF(), 128);
    EXPECT_EQ(window.takeReceived(), "");
    QTest::keyClick(&view, Qt::Key_0, ctrl);
    EXPECT_EQ(view.renderer->font().pointSizeF(), launch);
}

// Real key events from the X server (xdotool through XTEST), as the keyboard produces them:
// Shift+Tab arrives as Backtab, Ctrl+C with its control character, Alt+f with the plain letter.
TEST(RealKeys, FromTheXServer) {
    TestWindow window;
    // The expected bytes follow this order: back tab, 0x03, escape f, cursor up, 0x7f, 0x01, 0x15,
    // carriage return and a.
    const QStringList keys = {"shift+Tab",
                              "ctrl+c",
                              "alt+f",
                              "Up",
                              "BackSpace",
                              "ctrl+shift+Left",
                              "ctrl+shift+BackSpace",
                              "Return",
                              "a"};
    const QString id = QString::number(window.window().winId());
    // XTEST keys go to whichever window has the focus, so the test waits for it here. A missing
    // xdotool also stops the test at this point, because execute then returns a negative value.
    ASSERT_EQ(QProcess::execute("xdotool", {"windowfocus", "--sync", id}), 0);
    ASSERT_EQ(QProcess::execute("xdotool", QStringList{"key", "--delay", "20"} + keys), 0);
    // The X server delivers the keys in its own time: collect until everything is there.
    const std::string expected =
        "\x1b[Z\x03\x1b"
        "f\x1b[A\x7f\x01\x15\ra";
    std::string received;
    // Each pass takes only the newly arrived bytes, so they are appended. The result of the wait
    // is not checked: if keys are missing, the comparison below fails and shows what did arrive.
    runUntil([&] {
        received += window.takeReceived();
        // With >= the wait also ends when too many bytes arrive, and the comparison then reports
        // them.
        return received.size() >= expected.size();
    });
    EXPECT_EQ(received, expected);
}

// Without a shell, keys are dropped and the shortcuts still count as handled.
TEST(KeyShortcuts, NoShellDropsKeys) {
    TestWindow::Options options;
    options.shell = false;
    TestWindow window(options);
    QTest::keyClick(&window.view(), Qt::Key_A);
    QTest::keyClick(&window.view(), Qt::Key_Left, ctrl | shift);
    // There is no shell whose bytes could be compared, so the test passes by getting here without
    // a crash.
    SUCCEED();
}

}  // namespace
}  // namespace plumvane::testing
