/*
 * Waiting here means polling a condition while Qt's events keep being processed, so windows living
 * in the test process go on reacting between checks. Keys and text go out through a spawned
 * xdotool, and a true result says only that the tool succeeded, so callers wait separately for the
 * effect. Constructing a Probe exports its directory to the environment, which has to happen
 * before the shells that report into it are started. Its readers turn files named by kind and
 * process id back into ids and text.
 */
#include "e2e_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include "render/gl_setup.h"

namespace plumvane::e2e {

void ensureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "plumvane-e2e";
    static char* argv[] = {name, nullptr};
    // Set before the application is constructed, because Qt picks its platform plugin in that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "xcb");
    configureOpenGL();
    // Never destroyed: a static QApplication would be torn down after the Qt globals it needs.
    new QApplication(argc, argv);
}

QString fixtureShell(const char* name) {
    return qEnvironmentVariable("PLUMVANE_SOURCE") + QStringLiteral("/tests/e2e/shells/") +
           QString::fromLatin1(name);
}

QString plumvaneProgram() { return qEnvironmentVariable("PLUMVANE_BIN") + "/plumvane"; }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds cap) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition gets one last look after the cap, so a change made by the final round of
        // events still counts.
        if (timer.elapsed() > cap.count()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Objects given to deleteLater may stay alive under plain processEvents calls; tests that
        // wait for a QPointer to become null depend on this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

void runFor(std::chrono::milliseconds time) {
    waitUntil([] { return false; }, time);
}

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000)) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool focus(QWidget* window) {
    if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                  QString::number(window->winId())})) {
        return false;
    }
    return waitUntil([window] { return window->isActiveWindow(); });
}

bool pressKeys(const QString& keys) { return xdotool({QStringLiteral("key"), keys}); }

bool typeText(const QString& text) { return xdotool({QStringLiteral("type"), text}); }

QImage screenshot() {
    QProcess process;
    process.start(QStringLiteral("import"),
                  {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!process.waitForFinished(30000)) return {};
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

Probe::Probe() { qputenv("PLUMVANE_PROBE", dir.path().toLocal8Bit()); }

std::vector<qint64> Probe::started() const {
    std::vector<qint64> ids;
    for (const QString& name :
         QDir(dir.path()).entryList({QStringLiteral("start.*")}, QDir::Files)) {
        bool ok = false;
        // Skips the six characters of "start.", so "start.4321" gives 4321; a suffix that is no
        // number is left out.
        const qint64 id = name.mid(6).toLongLong(&ok);
        if (ok) ids.push_back(id);
    }
    return ids;
}

std::optional<QString> Probe::read(const QString& kind, qint64 pid) const {
    QFile file(dir.filePath(kind + '.' + QString::number(pid)));
    // A missing file gives none while an empty one gives an empty string, which lets hungUp test
    // for mere existence.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

std::optional<QString> Probe::size(qint64 pid) const {
    const std::optional<QString> text = read(QStringLiteral("size"), pid);
    if (!text) return std::nullopt;
    return text->trimmed();
}

QStringList Probe::sizes(qint64 pid) const {
    return read(QStringLiteral("sizes"), pid).value_or(QString()).split('\n', Qt::SkipEmptyParts);
}

bool Probe::hungUp(qint64 pid) const { return read(QStringLiteral("hup"), pid).has_value(); }

std::vector<qint64> Probe::waitForStarts(std::size_t count) const {
    waitUntil([&] { return started().size() >= count; });
    // Also reached when the wait timed out, so the result may hold fewer than `count` ids and
    // callers check its size.
    return started();
}

}  // namespace plumvane::e2e
