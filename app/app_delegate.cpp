#include "app/app_delegate.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <set>
#include <vector>

#include "app/about_panel.h"
#include "app/after_first_frame.h"
#include "app/main_menu.h"
#include "app/system_log.h"
#include "app/terminal_window.h"
#include "app/window_placement.h"
#include "render/terminal_renderer.h"
#include "session/shell_session.h"
#include "view/terminal_scroll_view.h"
#include "view/terminal_view.h"

namespace plumvane {

namespace {

// The content area of a new window: 80 columns and about 25 rows of a 12-point font.
const QSize kContentSize(800, 500);

const QString kOpenFailure = QStringLiteral("Could not open terminal for %@: %@");

void logOpenFailure(const QString& shell, const QString& description) {
    logError(formatLogMessage(kOpenFailure, {shell, description}));
}

// Wayland compositors place windows themselves and report no positions to clients.
bool windowPositionsWork() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

std::vector<QRect> availableScreenAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.push_back(screen->availableGeometry());
    }
    return areas;
}

}  // namespace

AppDelegate::AppDelegate(std::unique_ptr<QSettings> settings, const Environment& environment)
    : defaults(std::move(settings)), config(loadConfig(environment, *defaults)) {
    mouseInputEnabled = config.mouseInputEnabled;
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() {
    applicationWillTerminate();
    closeAllWindows();
}

bool AppDelegate::applicationDidFinishLaunching() {
    // The application's end is decided here, when no terminal is left, not by whichever
    // top-level window (the about box, say) happens to close last.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    mainMenu = std::make_unique<MainMenu>(mouseInputEnabled);
    connectMenu();
    TerminalScrollView* first = openTerminal(nullptr);
    if (!first) return false;
    runAfterFirstFrame(first->terminal, this, [this] {
        installApplicationIcon();
        mainMenu->loadIcons();
    });
    return true;
}

void AppDelegate::applicationWillTerminate() {
    for (const auto& [tab, session] : shells) session->hangUp();
}

void AppDelegate::closeAllWindows() {
    shells.clear();
    // Collected first: deleting one window deletes the top-level helpers it owns as well.
    std::vector<QPointer<TerminalWindow>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<TerminalWindow*>(widget)) windows.emplace_back(window);
    }
    for (const QPointer<TerminalWindow>& window : windows) delete window.data();
}

TerminalScrollView* AppDelegate::openTerminal(TerminalWindow* tabHost) {
    // Read afresh each time: nothing caches the shell across terminals.
    const QString shell = qEnvironmentVariable("SHELL");
    if (shell.isEmpty()) {
        logError(QStringLiteral("SHELL is unset or empty"));
        return nullptr;
    }
    if (!ensureRenderer(shell)) return nullptr;

    std::unique_ptr<TerminalWindow> newWindow = tabHost ? nullptr : makeWindow();
    TerminalWindow* window = tabHost ? tabHost : newWindow.get();
    const std::optional<QPoint> cascadeBefore = cascadePoint;
    TerminalScrollView* tab = addTerminal(window, tabHost);
    auto session = startShell(shell, tab);
    if (!session) {
        logOpenFailure(shell, QString::fromStdString(session.error().description()));
        if (newWindow) {
            cascadePoint = cascadeBefore;  // the cascade moves on only for windows that opened
        } else {
            window->closeTab(tab);  // not in `shells` yet: nothing to hang up
        }
        return nullptr;
    }
    shells[tab] = session.value();
    tab->terminal->shell = session.value();

    newWindow.release();  // from here on the window deletes itself when it closes
    window->raise();
    window->activateWindow();
    updateTabTitles();
    tab->terminal->requestRedraw();
    return tab;
}

std::unique_ptr<TerminalWindow> AppDelegate::makeWindow() {
    auto window = std::make_unique<TerminalWindow>();
    mainMenu->installIn(window->menuBar());
    connectWindow(window.get());
    window->resize(kContentSize.width(),
                   kContentSize.height() + window->menuBar()->sizeHint().height());
    return window;
}

TerminalScrollView* AppDelegate::addTerminal(TerminalWindow* window, TerminalWindow* tabHost) {
    QWidget* host = tabHost ? tabHost->currentTab() : nullptr;
    const QRect frame = host ? host->rect() : QRect(QPoint(0, 0), kContentSize);
    auto* tab = new TerminalScrollView(frame, renderer);
    window->addTab(tab, QString(), host);
    if (!tabHost) {
        place(window);
        // Shown before the shell starts: only a shown widget has its final layout, and the
        // shell must start at the size it will really have, not receive a resize at once.
        window->show();
    } else if (QLayout* stack = tab->parentWidget()->layout()) {
        stack->activate();
    }
    TerminalView* view = tab->terminal;
    view->updateGridSize(false);
    view->setMouseInputEnabled(mouseInputEnabled);
    view->setFocus(Qt::OtherFocusReason);
    return tab;
}

PosixResult<std::shared_ptr<ShellSession>> AppDelegate::startShell(const QString& shell,
                                                                   TerminalScrollView* tab) {
    const TerminalView* view = tab->terminal;
    return ShellSession::create(
        shell.toStdString(), view->screen.columns, view->screen.rowCount(),
        [weakView = QPointer<TerminalView>(tab->terminal)](std::span<const std::uint8_t> bytes) {
            if (weakView) weakView->receiveOutput(bytes);
        },
        [weakTab = QPointer<TerminalScrollView>(tab)] {
            if (TerminalWindow* owner = TerminalWindow::of(weakTab)) owner->closeTab(weakTab);
        });
}

bool AppDelegate::ensureRenderer(const QString& shell) {
    if (renderer) return true;
    auto created = TerminalRenderer::create(config.font);
    if (auto* error = std::get_if<RendererError>(&created)) {
        // The renderer stays absent, so the next terminal tries again.
        logOpenFailure(shell, error->description);
        return false;
    }
    renderer = std::get<std::shared_ptr<TerminalRenderer>>(std::move(created));
    return true;
}

void AppDelegate::place(TerminalWindow* window) {
    if (!windowPositionsWork()) return;
    std::optional<QPoint> restored;
    QPoint start(0, 0);
    if (!cascadePoint) {
        restored = restoreWindowTopLeft();
        if (restored) start = *restored;
    } else {
        start = *cascadePoint;
    }
    const std::optional<QRect> screen = screenFor(start, availableScreenAreas());
    if (!screen) return;
    const CascadeStep step = cascade(start, window->frameGeometry().size(), *screen);
    cascadePoint = step.next;
    window->move(restored.value_or(step.topLeft));
}

void AppDelegate::connectWindow(TerminalWindow* window) {
    connect(window, &TerminalWindow::tabWillClose, this, &AppDelegate::windowWillClose);
    connect(window, &TerminalWindow::activated, this,
            [this, window] { windowDidBecomeKey(window); });
    connect(window, &TerminalWindow::frameChanged, this, [this, window] { windowDidMove(window); });
    connect(window, &TerminalWindow::exposed, this,
            [this, window] { requestRedraw(window->currentTab()); });
    connect(window, &TerminalWindow::currentTabChanged, this, [this](QWidget* tab) {
        // The newly selected tab is displayed again and takes the keyboard.
        if (TerminalView* view = terminalOf(tab)) view->setFocus(Qt::TabFocusReason);
        requestRedraw(tab);
    });
    connect(window, &TerminalWindow::closed, this, &AppDelegate::windowDidClose);
}

TerminalView* AppDelegate::terminalOf(QWidget* tab) {
    auto* scrollView = qobject_cast<TerminalScrollView*>(tab);
    return scrollView ? scrollView->terminal : nullptr;
}

void AppDelegate::requestRedraw(QWidget* tab) {
    if (TerminalView* view = terminalOf(tab)) view->requestRedraw();
}

void AppDelegate::windowWillClose(QWidget* tab) {
    const auto entry = shells.find(tab);
    if (entry == shells.end()) return;
    const std::shared_ptr<ShellSession> session = entry->second;
    shells.erase(entry);
    session->hangUp();
}

void AppDelegate::windowDidBecomeKey(TerminalWindow* window) {
    lastActiveWindow = window;
    saveWindowTopLeft(window);
    requestRedraw(window->currentTab());
}

void AppDelegate::windowDidMove(TerminalWindow* window) {
    if (window->isActiveWindow()) saveWindowTopLeft(window);
}

void AppDelegate::windowDidClose() {
    // No terminal left: the application ends with status 0, once the closing has finished.
    if (shells.empty())
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void AppDelegate::saveWindowTopLeft(TerminalWindow* window) {
    if (!windowPositionsWork() || window->isFullScreen() || window->isMinimized()) return;
    defaults->setValue(QStringLiteral("lastWindowTopLeft"),
                       storedTopLeft(window->frameGeometry().topLeft()));
}

std::optional<QPoint> AppDelegate::restoreWindowTopLeft() const {
    return restoredTopLeft(defaults->value(QStringLiteral("lastWindowTopLeft")),
                           availableScreenAreas());
}

void AppDelegate::updateTabTitles() {
    std::set<TerminalWindow*> seen;
    for (const auto& [tab, session] : shells) {
        TerminalWindow* window = TerminalWindow::of(tab);
        if (!window || !seen.insert(window).second) continue;
        int position = 0;
        for (QWidget* member : window->tabList()) {
            ++position;  // tabs without a session still take up their number
            const auto entry = shells.find(member);
            if (entry == shells.end()) continue;
            window->setTabTitle(member, QStringLiteral("%1 - %2").arg(position).arg(
                                            QString::fromStdString(entry->second->title())));
        }
        observe(window);
    }
    for (auto it = tabGroupObservations.begin(); it != tabGroupObservations.end();) {
        if (!seen.contains(it->first) || it->second.window.isNull()) {
            QObject::disconnect(it->second.connection);
            it = tabGroupObservations.erase(it);
        } else {
            ++it;
        }
    }
}

void AppDelegate::observe(TerminalWindow* window) {
    auto it = tabGroupObservations.find(window);
    // A window at the address of a closed one is a new window: observe it afresh.
    if (it != tabGroupObservations.end() && it->second.window == window) return;
    QPointer<AppDelegate> self(this);
    // Renumbering runs later, not inside the tab widget's own change notification.
    const QMetaObject::Connection connection = connect(
        window, &TerminalWindow::tabsChanged, this,
        [self] {
            if (self) self->updateTabTitles();
        },
        Qt::QueuedConnection);
    tabGroupObservations[window] = Observation{window, connection};
}

TerminalWindow* AppDelegate::keyWindow() const {
    if (auto* active = qobject_cast<TerminalWindow*>(QApplication::activeWindow())) return active;
    return lastActiveWindow.data();
}

}  // namespace plumvane
