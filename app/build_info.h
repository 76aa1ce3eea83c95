// Values fixed when the program was built: version, source revision, copyright and the
// application id that names the desktop file, the icon and the metainfo.
#pragma once

#include <QString>
#include <optional>

namespace plumvane {

QString applicationId();
std::optional<QString> applicationVersion();
std::optional<QString> applicationCopyright();

// The revision text stored at `path` (the build embeds the source commit as :/GitCommit.txt),
// trimmed of white space; none when the file is missing, unreadable or empty.
std::optional<QString> readRevision(const QString& path = QStringLiteral(":/GitCommit.txt"));

// "Version X (rev Y)", with "?" standing in for a value that is not known.
QString versionLine(const std::optional<QString>& version, const std::optional<QString>& revision);

}  // namespace plumvane
