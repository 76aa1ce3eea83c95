/*
 * Each test gets a fresh delegate in the shared test process, and its body starts only once the
 * first window has focus and one shell has reported its start. The environment is set before
 * launch because the shells inherit it. Teardown goes the other way: the delegate is destroyed
 * first, then the recorded process ids are polled until they are gone. The lookups read live
 * widgets and the delegate's shell map, so a result can be outdated as soon as further events run.
 */
#include "running_app.h"

#include <QApplication>
#include <QSettings>
#include <cerrno>
#include <csignal>

#include "session/shell_session.h"

namespace plumvane::e2e {

void RunningApp::SetUp() {
    ensureApplication();
    qputenv("SHELL", fixtureShell("probe.sh").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    // Created before the launch, since its constructor exports the directory the first shell will
    // write into.
    probe = std::make_unique<Probe>();
    delegate = std::make_unique<AppDelegate>(
        std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat), Environment{});
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    first = onlyWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(focus(first));
    ASSERT_EQ(probe->waitForStarts(1).size(), 1u);
}

void RunningApp::TearDown() {
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Every shell was hung up; once the sessions have reaped them, no process is left that
    // could still write into the probe directory while it is removed.
    const std::vector<qint64> pids = probe->started();
    EXPECT_TRUE(waitUntil([&] {
        for (const qint64 pid : pids) {
            // Signal 0 delivers nothing and only asks whether the process exists. An ended but
            // unreaped child still exists, so ESRCH is the one answer that proves it was reaped.
            if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;
        }
        return true;
    })) << "a shell was not reaped";
}

std::vector<TerminalWindow*> RunningApp::windows() const {
    std::vector<TerminalWindow*> list;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<TerminalWindow*>(widget);
        if (window && window->isVisible()) list.push_back(window);
    }
    return list;
}

TerminalWindow* RunningApp::onlyWindow() const {
    const std::vector<TerminalWindow*> list = windows();
    // Null both for no window and for several, so SetUp fails if launching opened more than one.
    return list.size() == 1 ? list.front() : nullptr;
}

std::vector<std::string> RunningApp::titles(const TerminalWindow* window) const {
    std::vector<std::string> list;
    for (const QWidget* tab : window->tabList())
        list.push_back(window->tabTitle(tab).toStdString());
    return list;
}

qint64 RunningApp::pidOf(QWidget* tab) const {
    const auto entry = delegate->shells.find(tab);
    // A tab without a session, such as one already closed, gives -1.
    return entry == delegate->shells.end() ? -1 : entry->second->pid();
}

bool RunningApp::waitForTabs(const TerminalWindow* window, int count) const {
    return waitUntil([&] {
        if (window->tabList().size() != count) return false;
        // Renumbering is queued behind the change; wait until the titles are numbered in order.
        int n = 0;
        for (const std::string& title : titles(window)) {
            // Searching backwards from position 0 can match only at the start, so the second title
            // must begin with "2 - ".
            if (title.rfind(std::to_string(++n) + " - ", 0) != 0) return false;
        }
        return true;
    });
}

}  // namespace plumvane::e2e
