// The plumvane program's command line, run as a child process without any display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace plumvane {
namespace {

// A status of -1 stands for a program that did not end normally, which no test here accepts.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program with the caller's display settings removed, so a developer's desktop session
// cannot change the result. The extra entries are "NAME=value" texts added after the removal,
// which is how a test can bring back QT_QPA_PLATFORM with a value of its own.
Outcome run(const QStringList& arguments, const QStringList& extraEnvironment = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    for (const QString& entry : extraEnvironment) {
        // Splits at the first '=' only: "A=b=c" gives the name "A" and the value "b=c".
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLocal8Bit(qgetenv("PLUMVANE_BIN")) + "/plumvane", arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(CommandLine, VersionAndHelpNeedNoDisplay) {
    for (const char* flag : {"--version", "-v"}) {
        const Outcome r = run({QString::fromLatin1(flag)});
        EXPECT_EQ(r.status, 0) << flag;
        // The revision may be anything but a closing parenthesis, which also admits the "?" of a
        // build outside a checkout.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^plumvane \\d+\\.\\d+\\.\\d+ \\(rev [^)]+\\)\\n$"))
                .match(r.out)
                .hasMatch())
            << r.out.toStdString();
    }
    for (const char* flag : {"--help", "-h"}) {
        const Outcome r = run({QString::fromLatin1(flag)});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: plumvane"))) << r.out.toStdString();
        for (const char* setting : {"PLUMVANE_FONT_SIZE", "PLUMVANE_FONT", "PLUMVANE_MOUSE"}) {
            EXPECT_TRUE(r.out.contains(QString::fromLatin1(setting))) << setting;
        }
    }
}

TEST(CommandLine, WithoutADisplayItSaysSo) {
    // SHELL is given a fixed value so that the caller's own setting plays no part in the result.
    const Outcome r = run({}, {QStringLiteral("SHELL=/bin/sh")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no display"))) << r.err.toStdString();
}

TEST(CommandLine, UnknownArgumentsAreRefused) {
    // With the offscreen platform the missing display cannot be what stops the program, so status
    // 2 is told apart from the 1 of the test above.
    const Outcome r = run({QStringLiteral("--bogus")}, {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                                        QStringLiteral("SHELL=/bin/sh")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("unknown argument '--bogus'")))
        << r.err.toStdString();
}

}  // namespace
}  // namespace plumvane
