// The menu bar's five menus ("plumvane", "File", "Edit", "View", "Window"), built once. Every
// terminal window shows the same menus in its own menu bar; the application delegate connects
// the actions to their handlers. Titles carry no '&': an Alt+letter chord must always reach the
// shell, never open a menu.
#pragma once

#include <QAction>
#include <QMenu>
#include <array>
#include <memory>
#include <vector>

class QMenuBar;

namespace plumvane {

class MainMenu {
public:
    explicit MainMenu(bool mouseInputEnabled);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // Adds the five menus, in order, to a window's menu bar.
    void installIn(QMenuBar* bar) const;
    // Gives the items their icons (from the icon theme, else built in). Separate from the
    // construction, so that the first window need not wait for the icon theme.
    void loadIcons();

    const std::vector<std::unique_ptr<QMenu>>& menus() const { return menuList; }

    // "plumvane"
    QAction* about = nullptr;
    QAction* quit = nullptr;
    // "File"
    QAction* newWindow = nullptr;
    QAction* newTab = nullptr;
    QAction* close = nullptr;
    // "Edit"
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    // "View"
    QAction* defaultFontSize = nullptr;
    QAction* increaseFontSize = nullptr;
    QAction* decreaseFontSize = nullptr;
    QAction* toggleMouse = nullptr;
    // "Window"
    QAction* minimize = nullptr;
    QAction* selectPreviousTab = nullptr;
    QAction* selectNextTab = nullptr;
    QAction* moveTabLeft = nullptr;
    QAction* moveTabRight = nullptr;
    std::array<QAction*, 9> selectTab{};  // "Select Tab 1" ... "Select Tab 9"; data() is n

private:
    QMenu* addMenu(const QString& title);
    std::vector<std::unique_ptr<QMenu>> menuList;
};

}  // namespace plumvane
