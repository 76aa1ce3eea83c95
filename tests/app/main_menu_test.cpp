/*
 * Pins down the application's menus: their titles, order, shortcuts, tab numbers and mouse icon.
 * Each test first calls testApplication, since Qt allows no widget before a QApplication exists,
 * and then builds its own MainMenu with the initial mouse state as argument. describe flattens a
 * menu into lines of text, so that a whole menu can be compared at once; the other tests walk the
 * actions directly or through a real menu bar.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMenuBar>
#include <set>

#include "test_application.h"

namespace plumvane {
namespace {

// One line per item: title, then its shortcuts; "-" is a separator.
std::vector<std::string> describe(const QMenu& menu) {
    // An item with two shortcuts gives a line such as "Select Next Tab | Ctrl+Shift+] |
    // Ctrl+PgDown", in the order in which the action lists them.
    std::vector<std::string> lines;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines.push_back("-");
            continue;
        }
        std::string line = action->text().toStdString();
        for (const QKeySequence& keys : action->shortcuts()) {
            // The portable form is the same on every platform and in every language, so the
            // expected texts can be written out literally.
            line += " | " + keys.toString(QKeySequence::PortableText).toStdString();
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(MainMenu, TitlesOrderAndShortcuts) {
    testApplication();
    const MainMenu menu(false);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"plumvane", {"About plumvane", "-", "Quit plumvane | Ctrl+Shift+Q"}},
        {"File",
         {"New Window | Ctrl+Shift+N", "New Tab | Ctrl+Shift+T", "-", "Close | Ctrl+Shift+W"}},
        {"Edit", {"Copy | Ctrl+Shift+C", "Paste | Ctrl+Shift+V"}},
        {"View",
         {"Default Font Size | Ctrl+0", "Increase Font Size | Ctrl+=",
          "Decrease Font Size | Ctrl+-", "-", "Toggle Mouse | Ctrl+Shift+L"}},
        {"Window",
         {"Minimize | Ctrl+Shift+M", "-", "Select Previous Tab | Ctrl+Shift+[ | Ctrl+PgUp",
          "Select Next Tab | Ctrl+Shift+] | Ctrl+PgDown",
          "Move Tab Left | Ctrl+Alt+Shift+[ | Ctrl+Shift+PgUp",
          "Move Tab Right | Ctrl+Alt+Shift+] | Ctrl+Shift+PgDown", "-",
          "Select Tab 1 | Ctrl+Shift+1", "Select Tab 2 | Ctrl+Shift+2",
          "Select Tab 3 | Ctrl+Shift+3", "Select Tab 4 | Ctrl+Shift+4",
          "Select Tab 5 | Ctrl+Shift+5", "Select Tab 6 | Ctrl+Shift+6",
          "Select Tab 7 | Ctrl+Shift+7", "Select Tab 8 | Ctrl+Shift+8",
          "Select Tab 9 | Ctrl+Shift+9"}},
    };
    // The loop below indexes the menus by the expected position, so a differing count has to stop
    // the test first.
    ASSERT_EQ(menu.menus().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(menu.menus()[i]->title().toStdString(), expected[i].first);
        EXPECT_EQ(describe(*menu.menus()[i]), expected[i].second) << expected[i].first;
    }
    // The actions carry tab numbers from 1, while the array counts from 0: selectTab[0] holds 1
    // and selectTab[8] holds 9.
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(menu.selectTab[static_cast<std::size_t>(n - 1)]->data().toInt(), n);
    }
}

TEST(MainMenu, NoTitleHasAMnemonicSoAltLettersReachTheShell) {
    testApplication();
    const MainMenu menu(false);
    QMenuBar bar;
    menu.installIn(&bar);
    // Guards the loops below, which would pass without checking anything on an empty bar.
    ASSERT_EQ(bar.actions().size(), 5);
    for (const QAction* item : bar.actions()) {
        // Qt reads '&' in an item's text as a mnemonic. A title "&File" would claim Alt+F, and the
        // shell in the terminal would not receive it.
        EXPECT_FALSE(item->text().contains('&')) << item->text().toStdString();
        for (const QAction* action : item->menu()->actions()) {
            EXPECT_FALSE(action->text().contains('&')) << action->text().toStdString();
        }
    }
}

TEST(MainMenu, NoTwoItemsShareAShortcut) {
    testApplication();
    const MainMenu menu(false);
    // One set covers all menus, so a clash between, say, File and Window is found too. Qt triggers
    // neither action plainly when two enabled ones share a key in the same context.
    std::set<std::string> seen;
    for (const auto& submenu : menu.menus()) {
        for (const QAction* action : submenu->actions()) {
            for (const QKeySequence& keys : action->shortcuts()) {
                // insert reports false in `second` when the text is already present, which marks
                // the repeated shortcut.
                EXPECT_TRUE(seen.insert(keys.toString().toStdString()).second)
                    << keys.toString().toStdString();
            }
        }
    }
}

TEST(MainMenu, TheMouseIconShipsWithTheApplication) {
    testApplication();
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/input-mouse.svg")));
    // The resource can exist and still not be drawable, because Qt renders SVG icons through a
    // plugin. Asking for a pixmap forces the rendering.
    EXPECT_FALSE(QIcon(QStringLiteral(":/icons/input-mouse.svg")).pixmap(16, 16).isNull())
        << "the SVG icon engine (libqt6svg6) is missing";
}

TEST(MainMenu, ToggleMouseStartsCheckedExactlyWhenMouseInputDoes) {
    testApplication();
    for (const bool enabled : {false, true}) {
        MainMenu menu(enabled);
        // Called before the icon is examined. The checked state comes from the constructor's
        // argument, so both values are tried.
        menu.loadIcons();
        EXPECT_TRUE(menu.toggleMouse->isCheckable());
        EXPECT_EQ(menu.toggleMouse->isChecked(), enabled);
        EXPECT_FALSE(menu.toggleMouse->icon().pixmap(16, 16).isNull());
    }
}

}  // namespace
}  // namespace plumvane
