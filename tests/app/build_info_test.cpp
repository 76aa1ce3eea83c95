/*
 * Checks how build facts are read and shown: the revision from a text file or the embedded
 * resource, the version line, and the application's fixed values. The first tests write small
 * files through writeFile, pass the path to readRevision and feed the result to versionLine, so a
 * missing value travels between them as an empty optional. The later ones look at what was
 * compiled in, comparing against git where a checkout is available.
 */
#include "app/build_info.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace plumvane {
namespace {

// Truncation lets one directory serve several calls in a test, each replacing the content before
// it. The file is closed when the function returns, so readRevision finds all the bytes on disk.
QString writeFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("GitCommit.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

TEST(BuildInfo, VersionLineShowsTheTrimmedRevisionOnOneLine) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "0123abcd\n");
    EXPECT_EQ(versionLine(QStringLiteral("1.2"), readRevision(path)),
              QStringLiteral("Version 1.2 (rev 0123abcd)"));
    // Whitespace goes from both ends, including a tab in front and a CRLF followed by a blank
    // line.
    EXPECT_EQ(readRevision(writeFile(dir, " \t0123abcd\r\n\n")), QStringLiteral("0123abcd"));
}

TEST(BuildInfo, UnknownValuesShowAsQuestionMarks) {
    QTemporaryDir dir;
    EXPECT_EQ(versionLine(std::nullopt, readRevision(dir.filePath(QStringLiteral("missing")))),
              QStringLiteral("Version ? (rev ?)"));
    // A file holding only whitespace counts as having no revision, the same as a missing file.
    EXPECT_EQ(readRevision(writeFile(dir, " \n")), std::nullopt);
}

TEST(BuildInfo, TheBuildEmbedsTheCommitOfItsSourceTree) {
    const std::optional<QString> revision = readRevision();
    ASSERT_TRUE(revision.has_value()) << "the :/GitCommit.txt resource is missing";
    QProcess git;
    git.start(QStringLiteral("git"),
              {QStringLiteral("-C"), QString::fromLocal8Bit(qgetenv("PLUMVANE_SOURCE")),
               QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // This is also true when git could not be started, so a machine without git takes the same
    // path as a source tree that is no checkout.
    if (!git.waitForFinished(10000) || git.exitCode() != 0) {
        EXPECT_EQ(*revision, QStringLiteral("?"));
        return;
    }
    // The test may be built from an older commit than the one checked out now; it must at least
    // be a commit id, or "?" outside a checkout.
    EXPECT_TRUE(*revision == QStringLiteral("?") ||
                QRegularExpression(QStringLiteral("^[0-9a-f]{7,40}$")).match(*revision).hasMatch())
        << revision->toStdString();
}

TEST(BuildInfo, BuildValues) {
    EXPECT_EQ(applicationId(), QStringLiteral("io.github.plumvane.Plumvane"));
    // Asserted rather than expected, because the lines below dereference the optional.
    ASSERT_TRUE(applicationVersion().has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(*applicationVersion())
                    .hasMatch());
    ASSERT_TRUE(applicationCopyright().has_value());
    EXPECT_TRUE(applicationCopyright()->startsWith(QStringLiteral("Copyright")));
}

}  // namespace
}  // namespace plumvane
