// The files a desktop reads pass the validators that software centres and distributions run.
#include <gtest/gtest.h>

#include <QProcess>

namespace plumvane {
namespace {

// PLUMVANE_SOURCE has to name the root of the source tree. The files are checked there, not in an
// installed copy.
QString resource(const char* name) {
    return QString::fromLocal8Bit(qgetenv("PLUMVANE_SOURCE")) + QStringLiteral("/resources/") +
           QString::fromLatin1(name);
}

// Runs a validator; returns its combined output, and fails the test on a non-zero status.
QString validate(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Both streams end up in one text, so the failure message shows the findings whichever stream
    // the validator writes them to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " did not finish";
    const QString output = QString::fromUtf8(process.readAll());
    // Checked apart from the exit code, which has no meaning after a crash.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    return output;
}

TEST(DesktopFiles, DesktopEntryIsValid) {
    const QString output = validate(QStringLiteral("desktop-file-validate"),
                                    {resource("io.github.plumvane.Plumvane.desktop")});
    // The validator can print warnings and still exit with 0, so silence is required as well.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

TEST(DesktopFiles, MetainfoIsValid) {
    // Without the network the result does not depend on remote addresses being reachable, and
    // strict mode lets lesser findings fail too. The returned text is not needed, since validate
    // already checks the status.
    validate(QStringLiteral("appstreamcli"),
             {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--strict"),
              resource("io.github.plumvane.Plumvane.metainfo.xml")});
}

TEST(DesktopFiles, ManPageFormatsWithoutWarnings) {
    QProcess process;
    // With -l, man formats the file at the given path instead of looking up an installed page.
    process.start(QStringLiteral("man"),
                  {QStringLiteral("--warnings"), QStringLiteral("-l"), resource("plumvane.1")});
    process.setStandardOutputFile(QProcess::nullDevice());
    ASSERT_TRUE(process.waitForFinished(60000));
    if (process.exitCode() != 0 && process.error() == QProcess::FailedToStart) {
        GTEST_SKIP() << "man is not installed";
    }
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().trimmed().isEmpty());
}

}  // namespace
}  // namespace plumvane
