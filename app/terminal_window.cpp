/*
 * Keeps the tabs in a QTabWidget and turns tab and window changes into signals. Single closes and
 * whole-window closes both remove tabs through closeTab; closeEvent sets closingAll meanwhile, so
 * that removing the last tab does not call close() again. Moving and stepping share the
 * wrap-around arithmetic of wrapped(). Expose events go to the native QWindow, not to this widget,
 * so an event filter is put on it at the first show.
 */
#include "app/terminal_window.h"

#include <QCloseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>
#include <algorithm>

namespace plumvane {

namespace {

// Tabs are moved and selected modulo their count: the first tab moved left goes last, and the
// last moved right goes first.
int wrapped(int index, int count) { return (index % count + count) % count; }

}  // namespace

TerminalWindow::TerminalWindow() {
    // The window deletes itself once a close is accepted, so it must live on the heap, and
    // pointers to it go stale after closed().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("plumvane"));
    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    tabs->setTabBarAutoHide(true);
    tabs->setMovable(true);
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setExpanding(false);
    setCentralWidget(tabs);
    // Covers drags as well as moveTab, which therefore emits no tabsChanged of its own.
    connect(tabs->tabBar(), &QTabBar::tabMoved, this, &TerminalWindow::tabsChanged);
    // When the last tab goes the index is -1 and widget() gives null, so receivers must accept a
    // null tab.
    connect(tabs, &QTabWidget::currentChanged, this,
            [this](int index) { emit currentTabChanged(tabs->widget(index)); });
}

TerminalWindow* TerminalWindow::of(const QWidget* tab) {
    return tab ? qobject_cast<TerminalWindow*>(tab->window()) : nullptr;
}

void TerminalWindow::addTab(QWidget* tab, const QString& title, const QWidget* after) {
    const int host = indexOf(after);
    // An `after` at index 1 puts the new tab at 2; an unknown or null one gives -1 and appends.
    const int at = host < 0 ? tabs->count() : host + 1;
    tabs->insertTab(at, tab, title);
    tabs->setCurrentIndex(at);
    emit tabsChanged();
}

QList<QWidget*> TerminalWindow::tabList() const {
    QList<QWidget*> list;
    for (int i = 0; i < tabs->count(); ++i) list.append(tabs->widget(i));
    return list;
}

QWidget* TerminalWindow::currentTab() const { return tabs->currentWidget(); }

int TerminalWindow::indexOf(const QWidget* tab) const {
    return tab ? tabs->indexOf(const_cast<QWidget*>(tab)) : -1;
}

void TerminalWindow::setTabTitle(QWidget* tab, const QString& title) {
    const int index = indexOf(tab);
    if (index >= 0 && tabs->tabText(index) != title) tabs->setTabText(index, title);
}

QString TerminalWindow::tabTitle(const QWidget* tab) const {
    const int index = indexOf(tab);
    return index >= 0 ? tabs->tabText(index) : QString();
}

void TerminalWindow::selectTab(QWidget* tab) {
    const int index = indexOf(tab);
    if (index >= 0) tabs->setCurrentIndex(index);
}

void TerminalWindow::closeTab(QWidget* tab) {
    const int index = indexOf(tab);
    if (index < 0) return;
    // Announced while the tab is still in the list, so handlers can still look up its index and
    // title.
    emit tabWillClose(tab);
    tabs->removeTab(index);
    tab->hide();
    // removeTab does not delete the page. Deletion waits for the event loop, because the close may
    // have started in one of the tab's own handlers.
    tab->deleteLater();
    emit tabsChanged();
    if (tabs->count() == 0 && !closingAll) close();
}

void TerminalWindow::performClose() {
    if (QWidget* tab = currentTab()) closeTab(tab);
}

void TerminalWindow::closeWindow() { close(); }

void TerminalWindow::closeEvent(QCloseEvent* event) {
    // Every tab goes through closeTab, so each shell is hung up exactly as a single close does.
    closingAll = true;
    // tabList returns a copy, so removing tabs does not disturb the loop.
    for (QWidget* tab : tabList()) closeTab(tab);
    closingAll = false;
    event->accept();
    emit closed();
}

void TerminalWindow::selectNumberedTab(int n) {
    if (n <= 0 || tabs->count() == 0) return;
    // With three tabs, n = 2 selects index 1 and n = 9 selects index 2.
    tabs->setCurrentIndex(std::min(n, tabs->count()) - 1);
}

void TerminalWindow::moveTabLeft() { moveTab(-1); }

void TerminalWindow::moveTabRight() { moveTab(+1); }

void TerminalWindow::moveTab(int step) {
    const int count = tabs->count();
    const int index = tabs->currentIndex();
    if (count < 2 || index < 0) return;
    // Of three tabs, index 0 moved left gives (-1 % 3 + 3) % 3 = 2, the last place.
    const int target = wrapped(index + step, count);
    // QTabBar::moveTab takes the tab out and puts it back at `target`, counted in the list
    // without it, which is the order a wrap-around move needs.
    tabs->tabBar()->moveTab(index, target);
    // Keeps the moved tab selected at its new place.
    tabs->setCurrentIndex(target);
}

void TerminalWindow::selectPreviousTab() { stepTab(-1); }

void TerminalWindow::selectNextTab() { stepTab(+1); }

void TerminalWindow::stepTab(int step) {
    const int count = tabs->count();
    if (count < 2) return;
    tabs->setCurrentIndex(wrapped(tabs->currentIndex() + step, count));
}

bool TerminalWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate: emit activated(); break;
        case QEvent::Move:
        case QEvent::Resize: emit frameChanged(); break;
        case QEvent::Show: watchExposure(); break;
        case QEvent::WindowStateChange:
            // Maximising and restoring arrive here too, so exposed() can fire for a window that
            // was never hidden.
            if (!isMinimized()) emit exposed();
            break;
        default: break;
    }
    return QMainWindow::event(event);
}

void TerminalWindow::watchExposure() {
    // The native window may not exist before the first show, and Show comes again after each hide;
    // the flag keeps this to one installation.
    if (exposureWatched || !windowHandle()) return;
    windowHandle()->installEventFilter(this);
    exposureWatched = true;
}

bool TerminalWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        // After the event itself, so that the window already counts as exposed.
        QMetaObject::invokeMethod(this, &TerminalWindow::exposed, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace plumvane
