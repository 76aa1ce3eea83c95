// A top-level terminal window: a menu bar and an ordered list of tabs, each tab one terminal
// (its scroll view). The tab bar stays hidden while there is only one tab, and tabs can be
// dragged into another order. Closing the last tab closes the window.
#pragma once

#include <QMainWindow>
#include <QPointer>

class QTabWidget;

namespace plumvane {

class TerminalWindow : public QMainWindow {
    Q_OBJECT
public:
    TerminalWindow();

    // The window a tab belongs to, or none.
    static TerminalWindow* of(const QWidget* tab);

    // Adds `tab` right after `after` (at the end when `after` is none or not a tab here) and
    // selects it.
    void addTab(QWidget* tab, const QString& title, const QWidget* after = nullptr);
    QList<QWidget*> tabList() const;
    QWidget* currentTab() const;
    int indexOf(const QWidget* tab) const;
    void setTabTitle(QWidget* tab, const QString& title);
    QString tabTitle(const QWidget* tab) const;
    void selectTab(QWidget* tab);

    // Removes one tab: announces it with tabWillClose (the delegate forgets and hangs up its
    // shell), deletes it, and closes the window when it was the last one.
    void closeTab(QWidget* tab);

public slots:
    // Ctrl+Shift+W: closes the current tab only.
    void performClose();
    // The window's close button or the window manager: closes every tab, in order.
    void closeWindow();
    // Selects the tab at 1-based position n; a number past the last tab selects the last tab.
    void selectNumberedTab(int n);
    void moveTabLeft();
    void moveTabRight();
    void selectPreviousTab();
    void selectNextTab();

signals:
    void tabWillClose(QWidget* tab);
    // The tab list changed (added, removed or moved); titles carry positions.
    void tabsChanged();
    // The selected tab changed.
    void currentTabChanged(QWidget* tab);
    // The window became the active one.
    void activated();
    // The window moved or was resized.
    void frameChanged();
    // The window became visible again (un-minimised, re-exposed).
    void exposed();
    // The window has closed; it is deleted afterwards.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveTab(int step);
    void stepTab(int step);
    void watchExposure();

    QTabWidget* tabs = nullptr;
    bool closingAll = false;
    bool exposureWatched = false;
};

}  // namespace plumvane
