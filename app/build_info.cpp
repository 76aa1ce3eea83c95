// Build-time values come in as compile definitions set by app/CMakeLists.txt; the revision is a
// resource because it changes with every commit while the rest of the program does not.
#include "app/build_info.h"

#include <QFile>

namespace plumvane {

namespace {

std::optional<QString> nonEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

QString applicationId() { return QStringLiteral(PLUMVANE_APP_ID); }

std::optional<QString> applicationVersion() { return nonEmpty(QStringLiteral(PLUMVANE_VERSION)); }

std::optional<QString> applicationCopyright() {
    return nonEmpty(QString::fromUtf8(PLUMVANE_COPYRIGHT));
}

std::optional<QString> readRevision(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return nonEmpty(QString::fromUtf8(file.readAll()).trimmed());
}

QString versionLine(const std::optional<QString>& version, const std::optional<QString>& revision) {
    const QString unknown = QStringLiteral("?");
    return QStringLiteral("Version %1 (rev %2)")
        .arg(version.value_or(unknown), revision.value_or(unknown));
}

}  // namespace plumvane
