/*
 * Runs ExifTool requests on a thread of their own and turns each reply into display lines.
 * RequestMetadata queues a call to the worker and returns an id; the worker's Request reads the
 * file through its driver, and the result comes back by a queued signal as MetadataReady. Both
 * threads share the stop flag, so ending the service can cut a running request short.
 */
#include "viewer/media/uQMMetadataMM.h"

#include "foundation/uThreadReaper.h"

#include <QCoreApplication>

#include <utility>

namespace viewer {

QString QMUnexpectedError = QStringLiteral("Unexpected error");
QString QMArcErrERead = QStringLiteral("Error reading from file");

const TETGroupCategoriesArray MetadataGroups = {CatOther, CatAuthor, CatImage,    CatAudio, CatVideo,
                                                CatLocation, CatDocument, CatCamera, CatTime};

QStringList MetadataLines(const TExifReply &Reply, const TETGroupCategoriesArray &Groups)
{
    QStringList lines;
    for (TETGroupCategories group : Groups) {
        // A group the reply lacks gets no heading either, and this check must come before its list
        // is dereferenced below.
        if (!Reply.HasGroup(group))
            continue;
        lines << (group == CatOther ? QStringLiteral("General") : ETGroupName(group)) + QStringLiteral("=-");
        for (const TExifTag &tag : *Reply.Groups[group])
            lines << QStringLiteral("   ") + tag.Description + u'=' + tag.Value;
    }
    return lines;
}

QString MetadataErrorLine()
{
    return QMUnexpectedError + u'=' + QMArcErrERead;
}

bool GetExifInfoAsStrings(TExifToolStayOpen &Driver, const QString &FileName, QStringList &List)
{
    const bool ok = Driver.GetExifInfo(FileName);
    if (!ok) {
        // Failure replaces what List held, while success appends to it.
        List = {MetadataErrorLine()};
        return false;
    }
    List << MetadataLines(Driver.Reply(), Driver.SelectedGroups());
    return true;
}

TMetadataWorker::TMetadataWorker(const QString &ExifToolPath, int ReplyTimeoutMs,
                                 std::shared_ptr<const std::atomic_bool> Stop)
{
    FDriver.SetStopFlag(std::move(Stop));
    FDriver.SetExifToolPath(ExifToolPath);
    FDriver.SetSelectedGroups(MetadataGroups);
    FDriver.SetReplyTimeoutMs(ReplyTimeoutMs);
}

void TMetadataWorker::Request(quint64 Id, const QString &FileName, const QString &Language)
{
    TMetadataResult result;
    result.Id = Id;
    // The language travels with each request, so a later SetLanguage leaves requests already
    // queued alone.
    FDriver.SetLanguage(Language);
    result.Ok = GetExifInfoAsStrings(FDriver, FileName, result.Lines);
    result.Error = FDriver.LastError();
    result.Reply = FDriver.Reply();
    Q_EMIT Finished(result);
}

namespace {

// How long the application's end gives the threads of services already gone
// to end their tool.
constexpr int EndingThreadsAtExitMs = 3000;

void WaitForEndingThreads()
{
    foundation::EndReapedThreads(QDeadlineTimer(EndingThreadsAtExitMs));
}

} // namespace

TQMMetadataService::TQMMetadataService(const QString &ExifToolPath, int ReplyTimeoutMs, QObject *Parent)
    : QObject(Parent), FThread(new QThread), FStop(std::make_shared<std::atomic_bool>(false))
{
    qRegisterMetaType<viewer::TMetadataResult>();
    // The static initialiser registers the wait once, however many services are made.
    static const bool waitAtEnd = (qAddPostRoutine(WaitForEndingThreads), true);
    Q_UNUSED(waitAtEnd);
    FThread->setObjectName(QStringLiteral("ExifTool"));
    // Made without a parent, since moveToThread refuses an object that has one; the thread has
    // none either, as it may outlive the service.
    auto *worker = new TMetadataWorker(ExifToolPath, ReplyTimeoutMs, FStop);
    worker->moveToThread(FThread);
    connect(FThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(FThread, &QThread::finished, FThread, &QObject::deleteLater);
    connect(worker, &TMetadataWorker::Finished, this, &TQMMetadataService::MetadataReady, Qt::QueuedConnection);
    FWorker = worker;
    FThread->start();
}

TQMMetadataService::~TQMMetadataService()
{
    // The flag goes first: quit() takes effect only once the running request has returned to the
    // event loop.
    FStop->store(true);
    FThread->quit();
    // A tool that does not answer is not waited for while windows are open.
    foundation::ReapWhenFinished(FThread);
    // Children of the application are deleted after its post routines have run, so a service
    // ending that late must wait here itself.
    if (QCoreApplication::closingDown())
        WaitForEndingThreads();
}

quint64 TQMMetadataService::RequestMetadata(const QString &FileName)
{
    // Ids start at 1, so the 0 of a default TMetadataResult answers no request.
    const quint64 id = ++FLastId;
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, id, FileName, language = FLanguage] {
        if (worker)
            worker->Request(id, FileName, language);
    }, Qt::QueuedConnection);
    return id;
}

TQMMetadataService &MetadataService()
{
    static QPointer<TQMMetadataService> service;
    if (!service)
        service = new TQMMetadataService({}, 10000, QCoreApplication::instance());
    return *service;
}

} // namespace viewer
