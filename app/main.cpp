// The entry point: answers --help and --version without a display, then starts the
// application with its settings store and the process environment.
#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <memory>

#include "app/app_delegate.h"
#include "app/build_info.h"
#include "app/command_line.h"
#include "app/system_log.h"
#include "app/terminal_style.h"
#include "render/gl_setup.h"
#include "session/broken_pipe.h"

namespace {

std::vector<QString> argumentsOf(int argc, char** argv) {
    std::vector<QString> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int answer(const plumvane::CommandLineAnswer& reply) {
    std::fputs(reply.text.toLocal8Bit().constData(), reply.toStandardError ? stderr : stdout);
    return reply.status;
}

// Qt aborts with a core dump when it finds no display; say plainly what is missing instead.
bool hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plumvane;
    if (const auto reply = answerBeforeStart(argumentsOf(argc, argv))) return answer(*reply);
    if (!hasDisplay()) {
        std::fputs(
            "plumvane: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "start it inside a desktop session\n",
            stderr);
        return 1;
    }

    ignoreBrokenPipe();
    openSystemLog();
    configureOpenGL();

    QApplication application(argc, argv);
    if (const auto reply = answerLeftOver(argumentsOf(argc, argv))) return answer(*reply);
    QApplication::setApplicationName(QStringLiteral("plumvane"));
    QApplication::setApplicationVersion(applicationVersion().value_or(QStringLiteral("?")));
    // The desktop file's name is also the Wayland app id, which picks the window's icon.
    QGuiApplication::setDesktopFileName(applicationId());
    installTerminalStyle(application);

    AppDelegate delegate(
        std::make_unique<QSettings>(QStringLiteral("plumvane"), QStringLiteral("plumvane")),
        processEnvironment());
    if (!delegate.applicationDidFinishLaunching()) return 1;
    return application.exec();
}
