// The menu commands: those the delegate answers itself, and those that go to the active
// terminal window or its focused terminal view.
#include <QApplication>
#include <QSettings>

#include "app/about_panel.h"
#include "app/app_delegate.h"
#include "app/main_menu.h"
#include "app/terminal_window.h"
#include "render/terminal_renderer.h"
#include "view/terminal_scroll_view.h"
#include "view/terminal_view.h"

namespace plumvane {

void AppDelegate::connectMenu() {
    const MainMenu& menu = *mainMenu;
    connect(menu.about, &QAction::triggered, this, &AppDelegate::showAboutPanel);
    connect(menu.quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(menu.newWindow, &QAction::triggered, this, &AppDelegate::newWindow);
    connect(menu.newTab, &QAction::triggered, this, &AppDelegate::newWindowForTab);
    connect(menu.defaultFontSize, &QAction::triggered, this, &AppDelegate::defaultFontSize);
    connect(menu.increaseFontSize, &QAction::triggered, this, &AppDelegate::increaseFontSize);
    connect(menu.decreaseFontSize, &QAction::triggered, this, &AppDelegate::decreaseFontSize);
    connect(menu.toggleMouse, &QAction::triggered, this, &AppDelegate::toggleMouse);

    // The window's own commands go to the active terminal window.
    const auto toWindow = [this](QAction* action, void (TerminalWindow::*command)()) {
        connect(action, &QAction::triggered, this, [this, command] {
            if (TerminalWindow* window = keyWindow()) (window->*command)();
        });
    };
    toWindow(menu.close, &TerminalWindow::performClose);
    toWindow(menu.minimize, &TerminalWindow::showMinimized);
    toWindow(menu.selectPreviousTab, &TerminalWindow::selectPreviousTab);
    toWindow(menu.selectNextTab, &TerminalWindow::selectNextTab);
    toWindow(menu.moveTabLeft, &TerminalWindow::moveTabLeft);
    toWindow(menu.moveTabRight, &TerminalWindow::moveTabRight);
    for (QAction* action : menu.selectTab) {
        connect(action, &QAction::triggered, this, [this, action] {
            if (TerminalWindow* window = keyWindow())
                window->selectNumberedTab(action->data().toInt());
        });
    }

    // Copy and Paste go to the terminal the user is typing into.
    const auto toView = [this](QAction* action, void (TerminalView::*command)()) {
        connect(action, &QAction::triggered, this, [this, command] {
            if (TerminalWindow* window = keyWindow()) {
                if (TerminalView* view = terminalOf(window->currentTab())) (view->*command)();
            }
        });
    };
    toView(menu.copy, &TerminalView::copy);
    toView(menu.paste, &TerminalView::paste);

    // The items show whether they apply while the menu is open; afterwards both are enabled
    // again, so that their shortcuts never depend on a menu that was opened earlier.
    for (const auto& submenu : menu.menus()) {
        if (!submenu->actions().contains(menu.copy)) continue;
        connect(submenu.get(), &QMenu::aboutToShow, this, [this] {
            TerminalWindow* window = keyWindow();
            TerminalView* view = window ? terminalOf(window->currentTab()) : nullptr;
            mainMenu->copy->setEnabled(view && view->validateUserInterfaceItem(ViewAction::copy));
            mainMenu->paste->setEnabled(view && view->validateUserInterfaceItem(ViewAction::paste));
        });
        connect(submenu.get(), &QMenu::aboutToHide, this, [this] {
            mainMenu->copy->setEnabled(true);
            mainMenu->paste->setEnabled(true);
        });
    }
}

void AppDelegate::newWindow() { openTerminal(nullptr); }

void AppDelegate::newWindowForTab() { openTerminal(keyWindow()); }

void AppDelegate::showAboutPanel() {
    if (!aboutPanel) aboutPanel = std::make_unique<AboutPanel>();
    aboutPanel->show();
    aboutPanel->raise();
    aboutPanel->activateWindow();
}

void AppDelegate::defaultFontSize() {
    if (renderer) renderer->resetFontSize();
}

void AppDelegate::increaseFontSize() {
    if (renderer) renderer->adjustFontSize(+1);
}

void AppDelegate::decreaseFontSize() {
    if (renderer) renderer->adjustFontSize(-1);
}

void AppDelegate::toggleMouse() {
    mouseInputEnabled = !mouseInputEnabled;
    mainMenu->toggleMouse->setChecked(mouseInputEnabled);
    for (const auto& [tab, session] : shells) {
        if (TerminalView* view = terminalOf(tab)) view->setMouseInputEnabled(mouseInputEnabled);
    }
    defaults->setValue(QStringLiteral("mouseInputEnabled"), mouseInputEnabled);
    // Written at once: the choice must survive a session that ends without a clean quit.
    defaults->sync();
}

}  // namespace plumvane
