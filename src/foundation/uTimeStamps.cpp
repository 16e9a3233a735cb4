/*
 * Writes the steady clock's nanoseconds as one bare decimal number, replacing what the file held
 * before; if the file cannot be opened, the stamp is silently skipped.
 */
#include "foundation/uTimeStamps.h"

#include <QFile>
#include <QString>

#include <chrono>

namespace foundation {

void NoteTimeStamp(const char *Variable)
{
    const QString path = qEnvironmentVariable(Variable);
    if (path.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    QFile stamp(path);
    if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stamp.write(QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())));
}

} // namespace foundation
