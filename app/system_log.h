// Messages for the person at the keyboard go to the system log and, through LOG_PERROR, to
// standard error as well: a terminal started from another terminal shows why it did not open.
#pragma once

#include <QString>
#include <QStringList>

namespace plumvane {

// Opens the log as "plumvane" with the process id; call once at start-up.
void openSystemLog();

// Writes one error message. The text is passed as data, never as a format string, so a shell
// path containing '%' cannot reach the log's formatting.
void logError(const QString& message);

// Replaces each "%@" in `format`, left to right, with the next argument; extra "%@" stay.
QString formatLogMessage(const QString& format, const QStringList& arguments);

}  // namespace plumvane
