// Windows and tabs through the real shortcuts: New Tab, New Window, Close, the close button, a
// shell that exits, numbering, numbered and relative selection, moves with wrap-around, clicks.
#include <QApplication>
#include <QTabBar>

#include "e2e_support.h"
#include "running_app.h"
#include "session/shell_session.h"

namespace plumvane::e2e {
namespace {

using Tabs = RunningApp;

const std::string kName = "probe.sh";

// For example, title(2) is "2 - probe.sh", the number followed by the file name of the shell that
// SetUp exports.
std::string title(int n) { return std::to_string(n) + " - " + kName; }

TEST_F(Tabs, NewTabsAreNumberedAndRenumberedWhenOneCloses) {
    EXPECT_EQ(titles(first), (std::vector{title(1)}));
    ASSERT_TRUE(pressKeys("ctrl+shift+t"));
    ASSERT_TRUE(waitForTabs(first, 2));
    ASSERT_TRUE(pressKeys("ctrl+shift+t"));
    ASSERT_TRUE(waitForTabs(first, 3));
    EXPECT_EQ(titles(first), (std::vector{title(1), title(2), title(3)}));
    // Tabs are compared by pointer from here on, which tells a renumbered tab from a newly made
    // one. After the close, tabs[1] must no longer be used.
    const QList<QWidget*> tabs = first->tabList();
    EXPECT_EQ(first->currentTab(), tabs[2]) << "a new tab opens right of the current one";
    // Waits for every start record, because the checks below look for a hang-up record that a
    // shell can leave only once it is running.
    const std::vector<qint64> pids = probe->waitForStarts(3);
    ASSERT_EQ(pids.size(), 3u);

    ASSERT_TRUE(pressKeys("ctrl+shift+2"));
    ASSERT_TRUE(waitUntil([&] { return first->currentTab() == tabs[1]; }));
    // Taken before closing, because pidOf finds nothing once the tab's session has left the map.
    const qint64 closed = pidOf(tabs[1]);
    ASSERT_TRUE(pressKeys("ctrl+shift+w"));
    ASSERT_TRUE(waitForTabs(first, 2));
    EXPECT_EQ(first->tabList(), (QList<QWidget*>{tabs[0], tabs[2]}));
    EXPECT_EQ(first->tabTitle(tabs[2]).toStdString(), title(2));
    EXPECT_EQ(delegate->shells.size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return probe->hungUp(closed); })) << "Close hangs up the shell";
    // Checked after the closed shell's record has arrived, so a hang-up sent to all shells at once
    // has had time to show.
    EXPECT_FALSE(probe->hungUp(pidOf(tabs[0])));
    EXPECT_FALSE(probe->hungUp(pidOf(tabs[2])));
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Tabs, NumberedAndRelativeSelectionWrapAround) {
    // Called directly because the tabs are only the setting here; the shortcut for opening them
    // has its own test.
    for (int i = 0; i < 2; ++i) delegate->newWindowForTab();
    ASSERT_TRUE(waitForTabs(first, 3));
    const QList<QWidget*> tabs = first->tabList();
    struct Step {
        const char* keys;
        int selected;
    };
    // Each step starts from the tab the one before selected, so the order matters. With three
    // tabs, 9 means the last one, index 2. Going back from 0 wraps to 2 and forward from 2 wraps
    // to 0, for both pairs of keys. The final step selects the tab that is already current, which
    // must change nothing.
    const Step steps[] = {
        {"ctrl+shift+9", 2},
        {"ctrl+shift+1", 0},
        {"ctrl+Prior", 2},
        {"ctrl+Next", 0},
        {"ctrl+shift+bracketright", 1},
        {"ctrl+shift+bracketleft", 0},
        {"ctrl+shift+bracketleft", 2},
        {"ctrl+shift+3", 2},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(pressKeys(QString::fromLatin1(step.keys)));
        EXPECT_TRUE(waitUntil([&] { return first->currentTab() == tabs[step.selected]; }))
            << step.keys << " should select tab " << step.selected + 1;
    }
}

TEST_F(Tabs, MovesWrapAroundAndRenumber) {
    for (int i = 0; i < 2; ++i) delegate->newWindowForTab();
    ASSERT_TRUE(waitForTabs(first, 3));
    const QList<QWidget*> abc = first->tabList();
    QWidget* const a = abc[0];
    QWidget* const b = abc[1];
    QWidget* const c = abc[2];
    struct Step {
        QWidget* selected;
        const char* keys;
        QList<QWidget*> order;
    };
    // The orders build on each other: from a, b, c the first step gives b, a, c. Wrapping moves
    // the tab to the far end and shifts the rest, so c going right gives c, b, a and not a swap of
    // the two ends. The last step restores the starting order.
    const Step steps[] = {
        {a, "ctrl+shift+alt+bracketright", {b, a, c}},  // A right
        {c, "ctrl+shift+Next", {c, b, a}},              // the last tab right goes first
        {c, "ctrl+shift+alt+bracketleft", {b, a, c}},   // the first tab left goes last
        {a, "ctrl+shift+Prior", {a, b, c}},
    };
    for (const Step& step : steps) {
        first->selectTab(step.selected);
        ASSERT_TRUE(pressKeys(QString::fromLatin1(step.keys)));
        EXPECT_TRUE(waitUntil([&] { return first->tabList() == step.order; })) << step.keys;
        EXPECT_EQ(first->currentTab(), step.selected) << "the moved tab stays selected";
        // The order changes before the queued renumbering has run, so the title is read only after
        // this wait.
        ASSERT_TRUE(waitForTabs(first, 3));
        EXPECT_EQ(first->tabTitle(step.order[0]).toStdString(), title(1)) << step.keys;
    }
}

TEST_F(Tabs, ClickingATabSelectsIt) {
    delegate->newWindowForTab();
    ASSERT_TRUE(waitForTabs(first, 2));
    QTabBar* bar = first->findChild<QTabBar*>();
    // The bar has to be on screen before its tab rectangles can be turned into a place to click.
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    // xdotool moves the pointer in coordinates of the whole screen, hence the mapping. Tab 0 is
    // the target because the newly opened tab 1 is current, so the click has something to change.
    const QPoint target = bar->mapToGlobal(bar->tabRect(0).center());
    ASSERT_TRUE(xdotool(
        {"mousemove", QString::number(target.x()), QString::number(target.y()), "click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return first->currentTab() == first->tabList()[0]; }));
    EXPECT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() == viewOf(first->tabList()[0]);
    })) << "the selected tab's terminal takes the keyboard";
}

TEST_F(Tabs, NewWindowCascadesAndItsCloseButtonClosesEveryTab) {
    ASSERT_TRUE(pressKeys("ctrl+shift+n"));
    ASSERT_TRUE(waitUntil([&] { return windows().size() == 2; }));
    // topLevelWidgets promises no order, so the new window is whichever one is not `first`. The
    // QPointer becomes null when the window is deleted, which is waited for below.
    QPointer<TerminalWindow> second = windows()[0] == first ? windows()[1] : windows()[0];
    EXPECT_EQ(second->frameGeometry().topLeft(), first->frameGeometry().topLeft() + QPoint(24, 24));
    ASSERT_TRUE(focus(second));
    ASSERT_TRUE(pressKeys("ctrl+shift+t"));
    ASSERT_TRUE(waitForTabs(second, 2));
    // All three ids are read while the tabs exist; after the close the map can no longer supply
    // the first two.
    const qint64 pidA = pidOf(second->tabList()[0]);
    const qint64 pidB = pidOf(second->tabList()[1]);
    const qint64 survivor = pidOf(first->tabList()[0]);
    // A shell hung up before it has set its hang-up trap dies without leaving a record.
    ASSERT_TRUE(waitUntil([&] {
        return probe->read(QStringLiteral("start"), pidA) &&
               probe->read(QStringLiteral("start"), pidB);
    }));

    // What the window manager's close button delivers: a close request for the whole window.
    second->close();
    // Hiding the window is not enough: this holds only once the object itself has been deleted.
    EXPECT_TRUE(waitUntil([&] { return second.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return probe->hungUp(pidA) && probe->hungUp(pidB); }))
        << "every tab's shell is hung up";
    EXPECT_EQ(delegate->shells.size(), 1u);
    EXPECT_FALSE(probe->hungUp(survivor));
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Tabs, AShellThatExitsClosesItsTab) {
    delegate->newWindowForTab();
    ASSERT_TRUE(waitForTabs(first, 2));
    // The tab opened last is the current one, so the text typed below reaches its shell. Its
    // pointer and process id are kept because both are needed after the tab has gone.
    QPointer<QWidget> exiting = first->tabList()[1];
    const qint64 pid = pidOf(exiting);
    ASSERT_TRUE(focus(first));
    ASSERT_TRUE(typeText("exit\n"));
    EXPECT_TRUE(waitUntil([&] { return exiting.isNull(); }));
    // Also waits for the renumbering, so the remaining title can be compared right away.
    ASSERT_TRUE(waitForTabs(first, 1));
    EXPECT_EQ(titles(first), (std::vector{title(1)}));
    EXPECT_EQ(delegate->shells.size(), 1u);
    EXPECT_FALSE(probe->hungUp(pid)) << "a shell that ended itself is not signalled";
}

TEST_F(Tabs, NewTabWithoutATerminalWindowOpensAWindow) {
    ASSERT_TRUE(pressKeys("ctrl+shift+w"));
    // Closing the only tab takes its window with it, leaving the delegate running without a
    // terminal window.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    // Puts up a window that is not a terminal, so the new tab must not be sent to just any open
    // window. windows() skips the panel, which is why one is expected below.
    delegate->showAboutPanel();
    delegate->newWindowForTab();
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(windows()[0]->tabList().size(), 1);
}

}  // namespace
}  // namespace plumvane::e2e
