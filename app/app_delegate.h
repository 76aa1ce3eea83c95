// AppDelegate: ties the application together. It loads the Config, owns the one renderer and,
// through `shells`, every shell session; it opens terminals (a tab holding a TerminalScrollView
// plus a ShellSession), numbers the tabs, remembers where the last active window stood, answers
// the menu commands, and hangs up the shells when their tabs close or the application quits.
//
// A tab is what the window-and-session rules call a terminal window: it is the key of `shells`,
// closing it hangs up its shell, and its title is "N - name". A TerminalWindow is the ordered
// group of tabs.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>

#include "app/config.h"
#include "session/posix_error.h"

class QSettings;
class QWidget;

namespace plumvane {

class AboutPanel;
class MainMenu;
class ShellSession;
class TerminalRenderer;
class TerminalScrollView;
class TerminalView;
class TerminalWindow;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `defaults` is the settings store ("lastWindowTopLeft" and "mouseInputEnabled" are written
    // there); `environment` is read once, for the Config.
    AppDelegate(std::unique_ptr<QSettings> defaults, const Environment& environment);
    ~AppDelegate() override;

    // Installs the main menu and opens the first terminal; false when it could not be opened
    // (the reason has been logged), and the application then ends with status 1.
    bool applicationDidFinishLaunching();
    // Hangs up every shell; runs when the application is about to quit.
    void applicationWillTerminate();

    // ---- Fields, in the documented order ----
    std::unique_ptr<QSettings> defaults;
    Config config;
    // The only strong owner of the sessions; the key is the tab.
    std::map<QWidget*, std::shared_ptr<ShellSession>> shells;
    // One observation of each known window's tab list, keyed by the window.
    struct Observation {
        QPointer<TerminalWindow> window;
        QMetaObject::Connection connection;
    };
    std::map<TerminalWindow*, Observation> tabGroupObservations;
    std::optional<QPoint> cascadePoint;
    std::shared_ptr<TerminalRenderer> renderer;
    bool mouseInputEnabled = false;
    std::unique_ptr<AboutPanel> aboutPanel;

    // The menus every terminal window shows (built once, at launch).
    std::unique_ptr<MainMenu> mainMenu;

    // Opens a terminal: a new tab of `tabHost`, or a new window when it is none. Returns the new
    // tab, or none when it could not be opened (the reason has been logged).
    TerminalScrollView* openTerminal(TerminalWindow* tabHost);
    void updateTabTitles();
    void saveWindowTopLeft(TerminalWindow* window);
    std::optional<QPoint> restoreWindowTopLeft() const;

    // The active terminal window, else the one that was active last, else none.
    TerminalWindow* keyWindow() const;
    static TerminalView* terminalOf(QWidget* tab);

public slots:
    void newWindow();
    void newWindowForTab();
    void showAboutPanel();
    void defaultFontSize();
    void increaseFontSize();
    void decreaseFontSize();
    void toggleMouse();

private:
    // Window callbacks
    void windowWillClose(QWidget* tab);
    void windowDidBecomeKey(TerminalWindow* window);
    void windowDidMove(TerminalWindow* window);
    void windowDidClose();
    void requestRedraw(QWidget* tab);

    void connectMenu();
    void connectWindow(TerminalWindow* window);
    bool ensureRenderer(const QString& shell);
    std::unique_ptr<TerminalWindow> makeWindow();
    // A new terminal tab in `window` (after the host's current tab), laid out at its final size.
    TerminalScrollView* addTerminal(TerminalWindow* window, TerminalWindow* tabHost);
    PosixResult<std::shared_ptr<ShellSession>> startShell(const QString& shell,
                                                          TerminalScrollView* tab);
    void place(TerminalWindow* window);
    void observe(TerminalWindow* window);
    void closeAllWindows();

    QPointer<TerminalWindow> lastActiveWindow;
};

}  // namespace plumvane
