/*
 * Stores each outgoing message as a text file with mail headers, creating the folder on demand and
 * giving the file its name only once all of it is written.
 */
#include "backend/outbox.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

namespace zq::backend {

bool Outbox::send(const QString &to, const QString &subject, const QString &body)
{
    if (!QDir().mkpath(_folder))
        return false;
    // One reading serves both name and Date header. Zero padding gives names like
    // 001700000000000-00000001.eml, and the counter separates messages of the same millisecond.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The address never enters the file name, so no address can steer where the file goes.
    const QString name = QStringLiteral("%1-%2.eml")
                             .arg(now.toMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
                             .arg(++_sequence, 8, 10, QLatin1Char('0'));
    QSaveFile file(QDir(_folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text;
    text += QStringLiteral("From: Vimbo Zorli <no-reply@vimbozorli.local>\n");
    text += QStringLiteral("To: ") + to + u'\n';
    text += QStringLiteral("Subject: ") + subject + u'\n';
    text += QStringLiteral("Date: ") + now.toString(Qt::RFC2822Date) + u'\n';
    text += QStringLiteral("Content-Type: text/plain; charset=utf-8\n\n");
    text += body + u'\n';
    file.write(text.toUtf8());
    // A failed write above also makes commit() return false.
    return file.commit();
}

} // namespace zq::backend
