// Helpers for the end-to-end tests: the application object, fixture shells, waiting on
// conditions with a cap, xdotool, screenshots, and a probe directory in which the fixture shell
// records what it saw (its start, its window sizes, its hang-up and the lines typed).
#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace plumvane::e2e {

using namespace std::chrono_literals;

// The QApplication of the test process (X11 through Xvfb, OpenGL configured as plumvane's).
void ensureApplication();

// Path of a fixture shell in tests/e2e/shells, and of the plumvane program.
QString fixtureShell(const char* name);
QString plumvaneProgram();

// Runs the event loop until `done` holds or `cap` has passed; returns whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds cap = 15s);
void runFor(std::chrono::milliseconds time);

// Runs xdotool with `arguments` and waits for it; true when it succeeded.
bool xdotool(const QStringList& arguments);
// Gives `window` the keyboard focus and waits until Qt sees it active.
bool focus(QWidget* window);
// Presses a key chord in xdotool's notation ("ctrl+shift+t") in the focused window.
bool pressKeys(const QString& keys);
bool typeText(const QString& text);

// The whole X screen as the server shows it.
QImage screenshot();

// The directory the probe shell writes into ($PLUMVANE_PROBE), with readers for its files.
class Probe {
public:
    Probe();
    QString path() const { return dir.path(); }
    // Process ids of the probe shells that have started, in no particular order.
    std::vector<qint64> started() const;
    std::optional<QString> read(const QString& kind, qint64 pid) const;
    // "rows columns" as stty prints them, without the line break.
    std::optional<QString> size(qint64 pid) const;
    // Every size the shell has seen, the one it started with first.
    QStringList sizes(qint64 pid) const;
    bool hungUp(qint64 pid) const;
    // Waits until `count` probe shells have started and returns their ids.
    std::vector<qint64> waitForStarts(std::size_t count) const;

private:
    QTemporaryDir dir;
};

}  // namespace plumvane::e2e
