// `cmake --install` puts the program and everything a desktop needs under one application id,
// and the files name each other consistently (the desktop file's icon, the metainfo's launcher).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace plumvane {
namespace {

const QString kId = QStringLiteral("io.github.plumvane.Plumvane");

// A file that cannot be read gives an empty array, so the content checks below fail on it instead
// of needing a separate error path.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Install, PutsEveryFileUnderTheApplicationId) {
    QTemporaryDir prefix;
    // PLUMVANE_BIN names a directory directly below the build tree, and `cmake --install` wants
    // the tree itself.
    const QString build = QDir(qEnvironmentVariable("PLUMVANE_BIN") + "/..").absolutePath();
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"),
                  {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    // Stops here on failure, because the checks of single files would only repeat it. The merged
    // output explains what went wrong.
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString root = prefix.path();
    const QString desktop = root + "/share/applications/" + kId + ".desktop";
    const QString metainfo = root + "/share/metainfo/" + kId + ".metainfo.xml";
    for (const QString& path : {root + "/bin/plumvane", desktop, metainfo,
                                root + "/share/icons/hicolor/scalable/apps/" + kId + ".svg",
                                root + "/share/man/man1/plumvane.1"}) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root + "/bin/plumvane").isExecutable());
    // The newlines on both sides make this match a whole line: an icon name with a suffix, or a
    // key that merely ends in "Icon", would not do.
    EXPECT_TRUE(contents(desktop).contains("\nIcon=" + kId.toUtf8() + "\n"));
    EXPECT_TRUE(contents(desktop).contains("\nExec=plumvane\n"));
    EXPECT_TRUE(contents(metainfo).contains("<id>" + kId.toUtf8() + "</id>"));
    // The match starts at the '>' that ends the opening tag, so the attributes of the element are
    // left open. The launcher named must be the desktop file installed above.
    EXPECT_TRUE(contents(metainfo).contains(">" + kId.toUtf8() + ".desktop</launchable>"));
}

}  // namespace
}  // namespace plumvane
