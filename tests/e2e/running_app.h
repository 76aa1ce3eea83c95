// The application running inside the test process: an AppDelegate with its own settings file,
// the probe shell as SHELL, and the first window open and focused. Tests drive it with real key
// presses and clicks and look at its windows, tabs, views and sessions directly.
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/terminal_window.h"
#include "e2e_support.h"
#include "view/terminal_scroll_view.h"
#include "view/terminal_view.h"

namespace plumvane::e2e {

class RunningApp : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString settingsPath() const { return settingsDir.filePath(QStringLiteral("plumvane.conf")); }
    std::vector<TerminalWindow*> windows() const;
    TerminalWindow* onlyWindow() const;
    std::vector<std::string> titles(const TerminalWindow* window) const;
    qint64 pidOf(QWidget* tab) const;
    TerminalView* viewOf(QWidget* tab) const { return AppDelegate::terminalOf(tab); }
    // Waits until `window` holds `count` tabs (and the queued renumbering has run).
    bool waitForTabs(const TerminalWindow* window, int count) const;

    QTemporaryDir settingsDir;
    QTemporaryDir home;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<AppDelegate> delegate;
    QPointer<TerminalWindow> first;
};

}  // namespace plumvane::e2e
