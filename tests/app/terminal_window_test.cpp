/*
 * Exercises a terminal window's tab handling with plain labels in place of terminals. The fixture
 * opens a window with one-letter tabs, and the tests drive it through its public calls, then
 * compare the order and the current tab as strings. Signal spies record what the window announces
 * when tabs close or move. The fixture holds the window through a QPointer, because closing the
 * last tab or the whole window also deletes it.
 */
#include "app/terminal_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "test_application.h"

namespace plumvane {
namespace {

// A window with tabs named by the letters of `names`, the first one selected.
class Tabs : public testing::Test {
protected:
    void SetUp() override { testApplication(); }

    // Each tab's letter is its title and its object name; the helpers below find and list tabs by
    // the latter. A second call overwrites `window` without deleting the old one, so a test that
    // opens several has to delete each first.
    TerminalWindow* open(const std::string& names) {
        window = new TerminalWindow;
        for (const char name : names) {
            auto* tab = new QLabel(QString(QChar(name)));
            tab->setObjectName(QString(QChar(name)));
            window->addTab(tab, QString(QChar(name)));
        }
        // Every test starts from the first tab, whichever one the additions left selected.
        window->selectNumberedTab(1);
        window->show();
        return window;
    }

    std::string order() const {
        std::string names;
        for (const QWidget* tab : window->tabList()) names += tab->objectName().toStdString();
        return names;
    }

    std::string current() const { return window->currentTab()->objectName().toStdString(); }

    // Gives null for a letter that no tab has.
    QWidget* tab(char name) const { return window->findChild<QWidget*>(QString(QChar(name))); }

    // Turns null by itself when the window is destroyed, so the delete in TearDown does nothing
    // for a window that is already gone.
    QPointer<TerminalWindow> window;

    void TearDown() override { delete window.data(); }
};

TEST_F(Tabs, MovesWrapAround) {
    struct Case {
        char moved;
        int step;
        const char* order;
    };
    // From "ABC", moving A right swaps it with B and gives "BAC". C has no right neighbour, so it
    // goes to the front and the others shift: "CAB", not a swap of the ends. A moved left goes to
    // the back in the same way, "BCA".
    const Case cases[] = {{'A', +1, "BAC"}, {'C', +1, "CAB"}, {'A', -1, "BCA"}, {'B', -1, "BAC"}};
    for (const Case& c : cases) {
        open("ABC");
        window->selectTab(tab(c.moved));
        if (c.step > 0) {
            window->moveTabRight();
        } else {
            window->moveTabLeft();
        }
        EXPECT_EQ(order(), c.order) << c.moved << c.step;
        EXPECT_EQ(current(), std::string(1, c.moved)) << "the moved tab stays selected";
        delete window.data();
    }
}

TEST_F(Tabs, ASingleTabIgnoresMovesAndNumbers) {
    open("A");
    window->moveTabLeft();
    window->moveTabRight();
    // The number lies beyond the single tab and falls back to it.
    window->selectNumberedTab(3);
    window->selectNextTab();
    EXPECT_EQ(order(), "A");
    EXPECT_EQ(current(), "A");
}

TEST_F(Tabs, NumberedSelectionClampsToTheLastTab) {
    open("ABC");
    // The order of the cases matters. 9 is clamped to C, but 0 and -4 are ignored instead of being
    // clamped to A, so the B selected just before stays current.
    const std::pair<int, const char*> cases[] = {{9, "C"}, {1, "A"}, {2, "B"}, {0, "B"}, {-4, "B"}};
    for (const auto& [n, expected] : cases) {
        window->selectNumberedTab(n);
        EXPECT_EQ(current(), expected) << n;
    }
}

TEST_F(Tabs, PreviousAndNextWrapAround) {
    open("ABC");
    window->selectPreviousTab();
    EXPECT_EQ(current(), "C");
    window->selectNextTab();
    EXPECT_EQ(current(), "A");
    window->selectNextTab();
    EXPECT_EQ(current(), "B");
}

TEST_F(Tabs, NewTabsGoRightOfTheirHost) {
    open("ABC");
    auto* d = new QLabel;
    d->setObjectName("D");
    // With A as host the new tab lands between A and B, although C is the last one, and it becomes
    // current.
    window->addTab(d, "D", tab('A'));
    EXPECT_EQ(order(), "ADBC");
    EXPECT_EQ(current(), "D");
}

TEST_F(Tabs, CloseTakesOnlyTheCurrentTab) {
    open("ABC");
    QSignalSpy closing(window, &TerminalWindow::tabWillClose);
    window->selectTab(tab('B'));
    // Only the tab being closed is announced, and the window stays open for the other two.
    window->performClose();
    EXPECT_EQ(order(), "AC");
    ASSERT_EQ(closing.count(), 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Tabs, TheCloseButtonTakesEveryTabAndTheWindow) {
    open("ABC");
    QSignalSpy closing(window, &TerminalWindow::tabWillClose);
    QSignalSpy closed(window, &TerminalWindow::closed);
    // Closing the window announces each of its three tabs, but the window's own signal comes once.
    window->closeWindow();
    EXPECT_EQ(closing.count(), 3);
    EXPECT_EQ(closed.count(), 1);
    QTest::qWait(0);
    // The deletion is deferred to the event loop, and no loop runs in a test, so the pending
    // delete events are sent explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "a closed window is deleted";
}

TEST_F(Tabs, ClosingTheLastTabClosesTheWindow) {
    open("AB");
    QSignalSpy closed(window, &TerminalWindow::closed);
    window->performClose();
    // The first close still leaves one tab, so the window may not report itself closed until the
    // second.
    EXPECT_EQ(closed.count(), 0);
    window->performClose();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(Tabs, TheTabBarShowsOnlyWithTwoOrMoreTabs) {
    open("A");
    QTabBar* bar = window->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    window->addTab(new QLabel, "B");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isMovable());
    // Back to a single tab, which has to hide the bar again.
    window->performClose();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("plumvane"));
}

TEST_F(Tabs, MovesAnnounceTheChangedOrder) {
    open("ABC");
    QSignalSpy changed(window, &TerminalWindow::tabsChanged);
    window->moveTabRight();
    // At least one, because the number of signals for a single move is left open.
    EXPECT_GE(changed.count(), 1);
}

}  // namespace
}  // namespace plumvane
