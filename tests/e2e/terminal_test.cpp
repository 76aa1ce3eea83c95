// One terminal's life inside the real application: the shell starts at the view's size with
// the terminal's environment, the font-size commands resize every view and every shell, Toggle
// Mouse switches every view and is stored, the about box, and typing that is echoed and drawn.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSettings>
#include <cmath>

#include "app/about_panel.h"
#include "app/build_info.h"
#include "app/main_menu.h"
#include "app/window_placement.h"
#include "e2e_support.h"
#include "render/terminal_renderer.h"
#include "running_app.h"
#include "session/shell_session.h"

namespace plumvane::e2e {
namespace {

using Terminal = RunningApp;

// Takes the "rows columns" text that sizeText builds, so "25 80" gives 2000. A missing or
// non-numeric part converts to 0 and makes the whole product 0.
qint64 cellCount(const QString& size) {
    return size.section(' ', 0, 0).toLongLong() * size.section(' ', 1, 1).toLongLong();
}

// Rows come first, then columns. The tests compare this text directly with the sizes the probe
// reports, so the order and the single space must match on both sides.
QString sizeText(const TerminalView* view) {
    return QStringLiteral("%1 %2").arg(view->screen.rowCount()).arg(view->screen.columns);
}

// Every tab of every window, with its view.
std::vector<QWidget*> allTabs(const std::vector<TerminalWindow*>& windows) {
    std::vector<QWidget*> tabs;
    for (const TerminalWindow* window : windows) {
        for (QWidget* tab : window->tabList()) tabs.push_back(tab);
    }
    return tabs;
}

TEST_F(Terminal, TheShellStartsAtTheViewsSizeWithTheTerminalsEnvironment) {
    // The first shell starts in a window without a tab bar, the second in a new tab, after the
    // bar has appeared; each must start at its view's size, not be resized into it.
    std::vector<QString> startSizes = {sizeText(viewOf(first->tabList()[0]))};
    // The first shell must have recorded its size before the second tab opens, because the tab bar
    // that then appears can change the first view's height.
    ASSERT_TRUE(waitUntil([&] { return !probe->sizes(pidOf(first->tabList()[0])).isEmpty(); }));
    delegate->newWindowForTab();
    ASSERT_TRUE(waitForTabs(first, 2));
    startSizes.push_back(sizeText(viewOf(first->tabList()[1])));
    const CellSize cell = delegate->renderer->cellSize();
    for (int i = 0; i < 2; ++i) {
        QWidget* tab = first->tabList()[i];
        const TerminalView* view = viewOf(tab);
        // Converting the quotient to an integer drops the partial cell at the edge: a view 803
        // pixels wide with cells 10 wide has 80 columns. The lower bound of 1 covers a view
        // smaller than one cell.
        EXPECT_EQ(view->screen.columns, std::max<qint64>(1, view->width() / cell.width));
        EXPECT_EQ(view->screen.rowCount(), std::max<qint64>(1, view->height() / cell.height));
        const qint64 pid = pidOf(tab);
        ASSERT_TRUE(waitUntil([&] { return !probe->sizes(pid).isEmpty(); }));
        // The first recorded size is the one the shell started with. Comparing only the last one
        // would also pass if the shell had started at a wrong size and been corrected afterwards.
        EXPECT_EQ(probe->sizes(pid).front(), startSizes[i]) << "tab " << i + 1;
        // The first view may have shrunk when the tab bar appeared, so its shell is given time to
        // hear of the new size.
        EXPECT_TRUE(waitUntil([&] { return probe->size(pid) == sizeText(view); }))
            << "tab " << i + 1 << " ends at " << probe->size(pid).value_or("?").toStdString()
            << " instead of " << sizeText(view).toStdString();
        const QString start = probe->read("start", pid).value_or(QString());
        // The newlines on both sides make this match a whole line, so a longer value or a variable
        // whose name merely ends in TERM doesn't count. The cwd line is matched with startsWith
        // because no newline precedes it.
        EXPECT_TRUE(start.contains("\nTERM=xterm-256color\n")) << start.toStdString();
        EXPECT_TRUE(start.contains("\nCOLORTERM=truecolor\n")) << start.toStdString();
        EXPECT_TRUE(start.startsWith("cwd=" + home.path() + "\n")) << start.toStdString();
    }
    // About 80 x 25 cells of the default 12-point font.
    const TerminalView* view = viewOf(first->tabList()[0]);
    EXPECT_GE(view->screen.columns, 70);
    EXPECT_GE(view->screen.rowCount(), 20);
}

// Three tabs in two windows, so that a command given in one window has to reach a background tab
// and another window too.
TEST_F(Terminal, FontSizeCommandsResizeEveryViewAndShell) {
    delegate->newWindowForTab();
    delegate->newWindow();
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 2; }));
    const std::vector<QWidget*> tabs = allTabs(windows());
    ASSERT_EQ(tabs.size(), 3u);
    // A shell that hasn't started has no size to compare, so all three must be running before the
    // first font change.
    probe->waitForStarts(3);
    std::vector<QString> original;
    // Kept in the same order as tabs, so that index i means the same terminal in both lists for
    // the rest of the test.
    for (QWidget* tab : tabs) original.push_back(sizeText(viewOf(tab)));

    // Each poll compares all the terminals again and succeeds only when they agree in a single
    // pass. A shell without a reported size compares unequal and so counts as not there yet.
    const auto everyShellFollows = [&] {
        return waitUntil([&] {
            for (QWidget* tab : tabs) {
                if (probe->size(pidOf(tab)) != sizeText(viewOf(tab))) return false;
            }
            return true;
        });
    };
    ASSERT_TRUE(focus(first));
    ASSERT_TRUE(pressKeys("ctrl+equal"));  // the view's own key, as the shell never sees it
    // The key press arrives through the window system, so its effect is waited for. The menu
    // actions below are triggered directly and their font size is checked at once.
    ASSERT_TRUE(waitUntil([&] { return delegate->renderer->font().pointSizeF() == 13; }));
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_LT(cellCount(sizeText(viewOf(tabs[i]))), cellCount(original[i]));
    }
    EXPECT_TRUE(everyShellFollows()) << "every shell learns its new window size";

    // Two steps down from 13 points give 11, one below the default of 12, so every view must now
    // hold more cells than it did originally, not merely as many.
    delegate->mainMenu->decreaseFontSize->trigger();
    delegate->mainMenu->decreaseFontSize->trigger();
    EXPECT_EQ(delegate->renderer->font().pointSizeF(), 11);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_GT(cellCount(sizeText(viewOf(tabs[i]))), cellCount(original[i]));
    }
    EXPECT_TRUE(everyShellFollows());

    delegate->mainMenu->defaultFontSize->trigger();
    EXPECT_EQ(delegate->renderer->font().pointSizeF(), 12);
    // Compares the rows and columns themselves rather than their product, since 20 x 100 and 25 x
    // 80 would both count as 2000 cells.
    for (std::size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(sizeText(viewOf(tabs[i])), original[i]);
    EXPECT_TRUE(everyShellFollows());
}

TEST_F(Terminal, ToggleMouseSwitchesEveryViewAndIsStored) {
    delegate->newWindow();
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 2; }));
    ASSERT_TRUE(focus(first));
    EXPECT_FALSE(delegate->mainMenu->toggleMouse->isChecked());
    // The same keys are pressed in both passes, so the second has to undo the first. The unchecked
    // menu item above establishes the starting state.
    for (const bool enabled : {true, false}) {
        ASSERT_TRUE(pressKeys("ctrl+shift+l"));
        ASSERT_TRUE(waitUntil([&] { return delegate->mouseInputEnabled == enabled; }));
        for (QWidget* tab : allTabs(windows())) EXPECT_EQ(viewOf(tab)->mouseInputEnabled, enabled);
        EXPECT_EQ(delegate->mainMenu->toggleMouse->isChecked(), enabled);
        const QSettings stored(settingsPath(), QSettings::IniFormat);
        // A missing key would read as an empty string and fail in either pass, so switching off
        // must store an explicit false instead of removing the entry.
        EXPECT_EQ(stored.value("mouseInputEnabled").toString(),
                  enabled ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

TEST_F(Terminal, TheAboutBoxShowsTheVersionLineAndIsBuiltOnce) {
    delegate->mainMenu->about->trigger();
    // This pointer is used again after the panel is closed, so Escape must hide the panel without
    // destroying it.
    AboutPanel* panel = delegate->aboutPanel.get();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->versionText(), versionLine(applicationVersion(), readRevision()));
    EXPECT_TRUE(panel->versionText().startsWith(QStringLiteral("Version 0.1.0 (rev ")));
    ASSERT_TRUE(focus(panel));
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    delegate->mainMenu->about->trigger();
    // The second trigger has to show the same object again instead of replacing it.
    EXPECT_EQ(delegate->aboutPanel.get(), panel);
    EXPECT_TRUE(waitUntil([&] { return panel->isVisible(); }));
}

// Pixels brighter than the dark theme's background and dimmer greys, in one cell of the view.
int inkInCell(const QImage& screen, const TerminalView* view, int row, int column) {
    const CellSize cell = view->renderer->cellSize();
    // The screenshot is indexed by global coordinates, so the view's own origin has to be added to
    // the cell offsets.
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    // The offset is multiplied out before it is truncated, so fractions don't add up: with cells
    // 7.2 wide, column 10 starts at 72, not at 70.
    const QRect rect(origin.x() + int(column * cell.width), origin.y() + int(row * cell.height),
                     int(cell.width), int(cell.height));
    int ink = 0;
    // QRect's bottom and right are the last pixels inside the rectangle, hence the inclusive
    // bounds.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (qGray(screen.pixel(x, y)) > 0x80) ++ink;
        }
    }
    return ink;
}

TEST_F(Terminal, TypingReachesTheShellAndItsEchoIsDrawn) {
    const TerminalView* view = viewOf(first->currentTab());
    const qint64 pid = pidOf(first->currentTab());
    // Half of this area separates the cursor block from a glyph: in an 8 x 16 cell of 128 pixels,
    // more than 64 lit ones mean the cursor.
    const int cellArea = int(view->renderer->cellSize().width * view->renderer->cellSize().height);

    // Before typing only the cursor block in the first cell is lit.
    QImage before;
    ASSERT_TRUE(waitUntil([&] {
        // The image is kept outside the lambda so that the checks after the wait look at the very
        // screenshot that satisfied it.
        before = screenshot();
        return inkInCell(before, view, 0, 0) > cellArea / 2;
    }));
    for (int column = 1; column < 12; ++column) EXPECT_EQ(inkInCell(before, view, 0, column), 0);

    ASSERT_TRUE(typeText("########"));
    QImage after;
    EXPECT_TRUE(waitUntil([&] {
        after = screenshot();
        return inkInCell(after, view, 0, 8) > cellArea / 2;  // the cursor moved past the echo
    }));
    // Each of the eight typed characters must have left some ink, but less than half a cell, which
    // rules out both an empty cell and a cursor left behind.
    for (int column = 0; column < 8; ++column) {
        EXPECT_GT(inkInCell(after, view, 0, column), 10) << "column " << column;
        EXPECT_LT(inkInCell(after, view, 0, column), cellArea / 2) << "column " << column;
    }
    // Starts at 9 because the cursor now stands in column 8, after the echo in columns 0 to 7.
    for (int column = 9; column < 12; ++column) EXPECT_EQ(inkInCell(after, view, 0, column), 0);
    // The margin and empty cells show the theme's background exactly.
    const QPoint corner = view->mapToGlobal(QPoint(view->width() - 2, view->height() - 2));
    // The mask drops the alpha byte, leaving only red, green and blue to compare.
    EXPECT_EQ(after.pixel(corner) & 0xFFFFFF, 0x1E1E1Eu);

    ASSERT_TRUE(typeText("\n"));
    EXPECT_TRUE(
        waitUntil([&] { return probe->read("typed", pid) == QStringLiteral("########\n"); }));
}

TEST_F(Terminal, EditMenuPastesAndCopiesThroughTheFocusedTerminal) {
    const qint64 pid = pidOf(first->currentTab());
    TerminalView* view = viewOf(first->currentTab());
    // Set before the menu opens, so that there is something to paste when the item's state is
    // checked.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted\n"));
    // While the Edit menu is open its items show whether they apply; afterwards their
    // shortcuts work again whatever the menu showed.
    QMenu* edit = delegate->mainMenu->menus()[2].get();
    // The menu is picked by position, so this stops the test if the order of the menus changes.
    ASSERT_EQ(edit->title(), QStringLiteral("Edit"));
    // popup returns at once, unlike exec, so the items can be examined while the menu is open.
    edit->popup(first->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(delegate->mainMenu->copy->isEnabled()) << "nothing is selected";
    EXPECT_TRUE(delegate->mainMenu->paste->isEnabled());
    edit->hide();
    // Copy is enabled again although nothing is selected yet; otherwise its shortcut would stay
    // dead after a selection made later.
    EXPECT_TRUE(delegate->mainMenu->copy->isEnabled());
    delegate->mainMenu->paste->trigger();
    ASSERT_TRUE(waitUntil([&] { return probe->read("typed", pid) == QStringLiteral("pasted\n"); }));

    // The shell's echo is on the first row: a double click there selects the word.
    const CellSize cell = view->renderer->cellSize();
    // Two and a half cells across and half a cell down is the middle of column 2 in row 0, the "s"
    // of "pasted".
    const QPoint word = view->mapToGlobal(QPoint(int(cell.width * 2.5), int(cell.height / 2)));
    ASSERT_TRUE(xdotool({"mousemove", QString::number(word.x()), QString::number(word.y()), "click",
                         "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(waitUntil([&] { return view->selection.has_value(); }));
    // The clipboard still holds the text set at the start, so it is emptied to make sure that what
    // is read next comes from Copy. The expected word has no line end, unlike the text that was
    // pasted.
    QGuiApplication::clipboard()->clear();
    delegate->mainMenu->copy->trigger();
    EXPECT_TRUE(waitUntil(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("pasted"); }));
}

TEST_F(Terminal, OnlyTheActiveWindowsPositionIsStored) {
    delegate->newWindow();
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 2; }));
    // Finds the new window by comparing with the first, without relying on the order of the list.
    TerminalWindow* second = windows()[0] == first ? windows()[1] : windows()[0];
    ASSERT_TRUE(focus(second));
    // Reads the setting through the application's own restoring function, with one 4000 x 4000
    // area that contains both positions the test moves to.
    const auto stored = [&] {
        return restoredTopLeft(delegate->defaults->value("lastWindowTopLeft"),
                               {QRect(0, 0, 4000, 4000)});
    };
    EXPECT_TRUE(waitUntil([&] { return stored() == second->frameGeometry().topLeft(); }))
        << "becoming active stores the position";

    // Succeeds only once Qt itself reports the new frame position, since the application learns of
    // the move later than the window system does.
    const auto move = [](QWidget* window, QPoint to) {
        return xdotool({"windowmove", "--sync", QString::number(window->winId()),
                        QString::number(to.x()), QString::number(to.y())}) &&
               waitUntil([&] { return window->frameGeometry().topLeft() == to; });
    };
    const QPoint before = second->frameGeometry().topLeft();
    ASSERT_TRUE(move(first, QPoint(300, 200)));
    // That nothing happens can't be waited for, so the event loop runs for a while to let a wrong
    // store show itself before the value is compared.
    runFor(200ms);
    EXPECT_EQ(stored(), before) << "moving an inactive window stores nothing";
    ASSERT_TRUE(move(second, QPoint(400, 300)));
    EXPECT_TRUE(waitUntil([&] { return stored() == QPoint(400, 300); }));
}

TEST_F(Terminal, FontCommandsBeforeAnyTerminalDoNothing) {
    // A separate delegate that has opened no terminal, so it has no renderer yet. The three
    // commands must cope with the null pointer and must not create a renderer either.
    AppDelegate idle(std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat),
                     Environment{});
    idle.increaseFontSize();
    idle.decreaseFontSize();
    idle.defaultFontSize();
    EXPECT_EQ(idle.renderer, nullptr);
}

}  // namespace
}  // namespace plumvane::e2e
