// The plumvane program itself: what starting it opens, when it refuses to start, how it ends,
// and where its first window goes.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "e2e_support.h"

namespace plumvane::e2e {
namespace {

// One run of the program with the probe shell, its own settings directory and home.
class Launch {
public:
    // `shell` has three meanings: a path sets SHELL, an empty string sets it to nothing, and none
    // removes it. `config` belongs to the caller, so two launches can share one settings directory
    // while each has its own home and probe.
    explicit Launch(const QTemporaryDir& config,
                    std::optional<QString> shell = fixtureShell("probe.sh"),
                    const std::vector<std::pair<QString, QString>>& extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("SHELL"));
        if (shell) environment.insert(QStringLiteral("SHELL"), *shell);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("PLUMVANE_PROBE"), probe.path());
        // ensureApplication put this variable into the test's own environment; removing it lets
        // the program choose its platform as it would when started normally.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Applied last, so a test can override anything set above.
        for (const auto& [name, value] : extra) environment.insert(name, value);
        process.setProcessEnvironment(environment);
        process.start(plumvaneProgram(), {});
        EXPECT_TRUE(process.waitForStarted());
        pid = process.processId();
    }

    // Ends a program still running when a test finishes or a failed assertion leaves it early.
    // This body runs before the members are destroyed, so the program is gone before its home and
    // probe directories are removed.
    ~Launch() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The visible windows titled exactly "plumvane" that belong to the program.
    QStringList windows() {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid",
                                                 QString::number(pid), "--name", "^plumvane$"});
        search.waitForFinished();
        // Without skipping empty parts, no output would become a list of one empty string and look
        // like one window.
        return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QString waitForWindow() {
        QStringList found;
        // The list that satisfied the wait is kept, so the id returned comes from the same search
        // and not from a later one.
        waitUntil([&] { return !(found = windows()).isEmpty(); });
        return found.isEmpty() ? QString() : found.front();
    }

    std::optional<QPoint> position(const QString& window) {
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
        geometry.waitForFinished();
        const QString text = QString::fromUtf8(geometry.readAllStandardOutput());
        std::optional<int> x, y;
        // The tool prints one NAME=value pair on each line, so "X=300" gives 300. Both coordinates
        // must be present, or the result is none, which equals no expected point.
        for (const QString& line : text.split('\n')) {
            if (line.startsWith("X=")) x = line.mid(2).toInt();
            if (line.startsWith("Y=")) y = line.mid(2).toInt();
        }
        if (!x || !y) return std::nullopt;
        return QPoint(*x, *y);
    }

    // Waits for the program to end; its exit status, or none when it is still running.
    std::optional<int> waitForExit(std::chrono::milliseconds cap = 15s) {
        // QProcess learns of the exit through event handling, which waitUntil keeps going.
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, cap)) {
            return std::nullopt;
        }
        // A crash is reported as -1, so it cannot be mistaken for the status 0 or 1 the tests
        // expect.
        if (process.exitStatus() != QProcess::NormalExit) return -1;
        return process.exitCode();
    }

    QString errors() { return QString::fromUtf8(process.readAllStandardError()); }

    QTemporaryDir home;
    Probe probe;
    QProcess process;
    qint64 pid = 0;  // kept: the process forgets it once the program has ended
};

QString settingsFile(const QTemporaryDir& config) {
    return config.filePath(QStringLiteral("plumvane/plumvane.conf"));
}

// Replaces the whole file, so nothing from an earlier case remains. QSettings keeps keys without a
// group under [General] in this format. A failed assertion here leaves only this helper, not the
// calling test.
void writeSettings(const QTemporaryDir& config, const QByteArray& lines) {
    QDir(config.path()).mkpath(QStringLiteral("plumvane"));
    QFile file(settingsFile(config));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n" + lines + "\n");
}

class Startup : public ::testing::Test {
protected:
    // The tests open no window of their own, but waitUntil and the QProcess notifications need an
    // application object.
    void SetUp() override { ensureApplication(); }
    QTemporaryDir config;
};

TEST_F(Startup, OpensOneWindowAndEndsWithItsLastShell) {
    Launch app(config);
    const QString window = app.waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << app.errors().toStdString();
    const std::vector<qint64> shells = app.probe.waitForStarts(1);
    ASSERT_EQ(shells.size(), 1u);
    // Leaves time for an unwanted second window to appear before the windows are counted.
    runFor(300ms);
    EXPECT_EQ(app.windows().size(), 1);
    const QString start = app.probe.read("start", shells[0]).value_or(QString());
    // The line breaks on both sides make the whole line match, so a longer name ending in TERM or
    // a longer value would not pass.
    EXPECT_TRUE(start.contains("\nTERM=xterm-256color\n")) << start.toStdString();
    EXPECT_TRUE(start.contains("\nCOLORTERM=truecolor\n")) << start.toStdString();

    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(typeText("exit\n"));
    EXPECT_EQ(app.waitForExit(), 0) << "the last tab closing ends the application";
    // The shell left by itself, so it must have no hang-up record.
    EXPECT_FALSE(app.probe.hungUp(shells[0]));
}

TEST_F(Startup, WithoutAShellNothingOpensAndTheStatusIsOne) {
    // Covers SHELL first unset and then set but empty; both have to be refused in the same way.
    for (const std::optional<QString>& shell :
         {std::optional<QString>(), std::optional(QString())}) {
        Launch app(config, shell);
        EXPECT_EQ(app.waitForExit(), 1);
        EXPECT_TRUE(app.errors().contains("SHELL is unset or empty"));
        EXPECT_TRUE(app.windows().isEmpty());
    }
}

TEST_F(Startup, WithoutOpenGLNothingOpensAndTheStatusIsOne) {
    // The X11 platform without any OpenGL integration: no context can be made for the renderer.
    Launch app(config, fixtureShell("probe.sh"), {{"QT_XCB_GL_INTEGRATION", "none"}});
    EXPECT_EQ(app.waitForExit(), 1);
    const QString errors = app.errors();
    EXPECT_TRUE(errors.contains("Could not open terminal for " + fixtureShell("probe.sh") + ": "))
        << errors.toStdString();
    EXPECT_TRUE(app.windows().isEmpty());
    EXPECT_TRUE(app.probe.started().empty()) << "no shell starts without a renderer";
}

TEST_F(Startup, AShellThatCannotRunClosesItsWindowAndTheApplicationEnds) {
    Launch app(config, QStringLiteral("/nonexistent/shell"));
    // Unlike a missing SHELL, a path that cannot be run is found out only after launching, so the
    // run counts as a normal one whose last shell ended: status 0, not 1.
    EXPECT_EQ(app.waitForExit(), 0);
}

TEST_F(Startup, QuitHangsUpEveryShell) {
    Launch app(config);
    const QString window = app.waitForWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_EQ(app.probe.waitForStarts(1).size(), 1u);
    ASSERT_TRUE(pressKeys("ctrl+shift+t"));
    // Both shells must have reported before quitting, since their ids are needed to find the
    // hang-up records.
    const std::vector<qint64> shells = app.probe.waitForStarts(2);
    ASSERT_EQ(shells.size(), 2u);
    ASSERT_TRUE(pressKeys("ctrl+shift+q"));
    EXPECT_EQ(app.waitForExit(), 0);
    // The shells write their records on their own time, possibly after the program has exited, so
    // this is waited for separately.
    EXPECT_TRUE(
        waitUntil([&] { return app.probe.hungUp(shells[0]) && app.probe.hungUp(shells[1]); }));
}

TEST_F(Startup, TheStoredPositionIsUsedOnlyWhenValid) {
    struct Case {
        const char* line;
        QPoint expected;
    };
    // Only the first value is two finite numbers on a screen. The others fail by being no number,
    // having three parts, holding an infinite part or lying off every screen, and each must leave
    // the window at 0, 0.
    const Case cases[] = {
        {"lastWindowTopLeft=300, 200", QPoint(300, 200)},
        {"lastWindowTopLeft=abc", QPoint(0, 0)},
        {"lastWindowTopLeft=300, 200, 5", QPoint(0, 0)},
        {"lastWindowTopLeft=300, inf", QPoint(0, 0)},
        {"lastWindowTopLeft=5000, 5000", QPoint(0, 0)},  // on no screen
    };
    for (const Case& c : cases) {
        writeSettings(config, c.line);
        // Destroyed at the end of each pass, which kills the program before the next case rewrites
        // the file.
        Launch app(config);
        const QString window = app.waitForWindow();
        ASSERT_FALSE(window.isEmpty()) << c.line;
        EXPECT_EQ(app.position(window), c.expected) << c.line;
    }
}

TEST_F(Startup, TheActiveWindowsPositionIsStoredForTheNextStart) {
    {
        Launch app(config);
        const QString window = app.waitForWindow();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
        ASSERT_TRUE(xdotool({"windowmove", "--sync", window, "210", "140"}));
        ASSERT_TRUE(waitUntil([&] { return app.position(window) == QPoint(210, 140); }));
        // The wait above shows that the X server has moved the window; this pause lets the program
        // handle the move before it is told to quit.
        runFor(200ms);
        ASSERT_TRUE(pressKeys("ctrl+shift+q"));
        EXPECT_EQ(app.waitForExit(), 0);
    }
    // Read only after the first run has ended, so that whatever it stores on the way out is in the
    // file.
    QFile file(settingsFile(config));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("lastWindowTopLeft=210, 140"));

    // Shares only the settings directory with the first run, so the position can have come from
    // nowhere but the file.
    Launch again(config);
    const QString window = again.waitForWindow();
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(again.position(window), QPoint(210, 140));
}

}  // namespace
}  // namespace plumvane::e2e
