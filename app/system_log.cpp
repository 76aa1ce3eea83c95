/*
 * Sends messages to syslog and fills "%@" templates by plain text insertion, with no printf-style
 * formatting.
 */
#include "app/system_log.h"

#include <syslog.h>

namespace plumvane {

void openSystemLog() { openlog("plumvane", LOG_PID | LOG_PERROR, LOG_USER); }

void logError(const QString& message) { syslog(LOG_ERR, "%s", message.toUtf8().constData()); }

QString formatLogMessage(const QString& format, const QStringList& arguments) {
    static const QString marker = QStringLiteral("%@");
    QString result;
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = format.indexOf(marker, from);
        if (at < 0) break;
        result += format.mid(from, at - from);
        result += argument;
        // The search resumes in the template, past the marker, so a "%@" inside an inserted
        // argument is never replaced.
        from = at + marker.size();
    }
    result += format.mid(from);
    return result;
}

}  // namespace plumvane
