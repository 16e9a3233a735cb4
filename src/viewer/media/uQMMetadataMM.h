#pragma once

#include "viewer/media/ExifTool.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

// The metadata pane's lines, and the asynchronous front of the ExifTool
// driver: the driver runs on a thread of its own, so no window ever waits
// for the tool.
namespace viewer {

// The texts of the error line; the language module replaces them at
// start-up.
extern QString QMUnexpectedError;
extern QString QMArcErrERead;

// The groups the viewer shows, in display order.
extern const TETGroupCategoriesArray MetadataGroups;

// The display lines of a reply: per group "Name=-" (the group "Other" as
// "General"), then "   Description=Value" per tag.
QStringList MetadataLines(const TExifReply &Reply, const TETGroupCategoriesArray &Groups);
// The single line shown when no metadata could be read.
QString MetadataErrorLine();
// One request through the driver (blocking: worker threads only); List
// gets the display lines of the driver's selected groups, or the error
// line.
bool GetExifInfoAsStrings(TExifToolStayOpen &Driver, const QString &FileName, QStringList &List);

struct TMetadataResult {
    quint64 Id = 0;
    bool Ok = false;
    QString Error; // names the file and the reason when not Ok
    TExifReply Reply;
    QStringList Lines; // display lines, or the error line
};

// Lives on the service's thread and owns the driver there.
class TMetadataWorker : public QObject {
    Q_OBJECT
public:
    TMetadataWorker(const QString &ExifToolPath, int ReplyTimeoutMs, std::shared_ptr<const std::atomic_bool> Stop);

public Q_SLOTS:
    void Request(quint64 Id, const QString &FileName, const QString &Language);

Q_SIGNALS:
    void Finished(const viewer::TMetadataResult &Result);

private:
    TExifToolStayOpen FDriver;
};

class TQMMetadataService : public QObject {
    Q_OBJECT
public:
    // An empty path means the system's exiftool.
    explicit TQMMetadataService(const QString &ExifToolPath = {}, int ReplyTimeoutMs = 10000,
                                QObject *Parent = nullptr);
    // Returns at once: a request under way stops within a moment, and the
    // thread ends the tool and itself on its own (the application's end
    // waits for it).
    ~TQMMetadataService() override;

    QString Language() const { return FLanguage; }
    void SetLanguage(const QString &Code) { FLanguage = Code; }
    // Queues a request; MetadataReady answers it with the same id.
    quint64 RequestMetadata(const QString &FileName);

Q_SIGNALS:
    void MetadataReady(const viewer::TMetadataResult &Result);

private:
    QThread *FThread = nullptr;
    std::shared_ptr<std::atomic_bool> FStop;
    QPointer<TMetadataWorker> FWorker;
    QString FLanguage = QStringLiteral("en");
    quint64 FLastId = 0;
};

// The service every viewer window shares, created on first use on the GUI
// thread and ended with the application.
TQMMetadataService &MetadataService();

} // namespace viewer

Q_DECLARE_METATYPE(viewer::TMetadataResult)
