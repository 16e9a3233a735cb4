#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QMimeData;

// Drops of data that carry no item identifiers: web links and file
// contents dragged from other programs. Each becomes one new file in the
// folder it is dropped on, written on a worker (the folder may lie on a
// slow mount) and shown under its name only once written whole.
namespace panels {

// File contents dragged from another program, in this program's own drag
// format: each a file name and its bytes.
struct TDroppedStream {
    QString FileName;
    QByteArray Contents;
};
extern const QString FileStreamsMimeType;
void SetFileStreams(QMimeData &Data, const QList<TDroppedStream> &Streams);
// Empty when the drop holds none or the data is damaged.
QList<TDroppedStream> FileStreamsOf(const QMimeData *Data);

// Text of an error the drop of data without item identifiers reports.
extern QString QMDropLinkInvalid;
extern QString QMDropNameInvalid;
// A file that could not be written: its path and the system's reason.
extern QString QMDropNotWritten;

// The file a drop's data becomes.
struct TDroppedFile {
    // Empty: the file gets a made-up name.
    QString FileName;
    QByteArray Contents;
};

// What Data writes; none when it holds nothing to write, and then with
// Error set when what it holds cannot be written. Reads only Data.
std::optional<TDroppedFile> DroppedFileOf(const QMimeData *Data, QString &Error);

// Writes File as a new file in Folder, beside a file of its name rather
// than over it ("name (2).ext"): the contents go to a hidden file that
// takes the name once complete, so no half-written file ever shows under
// it. Answers the path written, or empty with Error naming the file and
// the reason. Touches the disk: runs on a worker.
QString WriteDroppedFile(const QString &Folder, const TDroppedFile &File, QString &Error);

} // namespace panels
