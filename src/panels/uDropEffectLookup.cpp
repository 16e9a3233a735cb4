/*
 * Looks up drop effects on pool threads, following one lookup at a time with at most one question
 * waiting behind it. Ask starts a question or parks it in FWaiting; when the answer comes, Store
 * caches it, starts the parked question and then calls FAnswered. If the patience timer fires
 * first, the running lookup is left to itself and the parked question takes its place.
 */
#include "panels/uDropEffectLookup.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/WorkerResult.h"

#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace panels {

QThreadPool &DropEffectLookupThreads()
{
    // Never destroyed: its destruction would wait for a lookup stuck on a
    // hung mount, and the program's end with it.
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(MaxLookupThreads);
        return threads;
    }();
    return *pool;
}

TDropEffectLookup::TDropEffectLookup(TAnswered Answered, std::chrono::milliseconds Patience)
    : FAnswered(std::move(Answered))
{
    FPatience.setSingleShot(true);
    FPatience.setInterval(Patience);
    QObject::connect(&FPatience, &QTimer::timeout, [this] {
        // With nothing waiting, the slow lookup stays followed and its answer still counts; the
        // expired timer then lets the next Ask replace it at once.
        if (FWaiting)
            StartWaiting();
    });
}

TDropEffectLookup::~TDropEffectLookup()
{
    LeaveRunning();
}

std::optional<quint32> TDropEffectLookup::Find(const QByteArray &Target, Qt::KeyboardModifiers Keys) const
{
    return FAnswer.Find(Target, Keys);
}

void TDropEffectLookup::Ask(const QByteArray &Target, Qt::KeyboardModifiers Keys, TWork Work)
{
    // The drag is back on the target being looked up: with A running and B waiting, asking for A
    // again forgets B.
    if (FRunning && FRunningTarget == Target && FRunningKeys == Keys) {
        FWaiting.reset();
        return;
    }
    FWaiting = TQuestion{Target, Keys, std::move(Work)};
    if (!FRunning || !FPatience.isActive())
        StartWaiting();
}

void TDropEffectLookup::Clear()
{
    LeaveRunning();
    FWaiting.reset();
    FAnswer.Clear();
}

void TDropEffectLookup::StartWaiting()
{
    LeaveRunning();
    Start(*std::exchange(FWaiting, std::nullopt));
}

void TDropEffectLookup::Start(TQuestion Question)
{
    FRunningTarget = Question.Target;
    FRunningKeys = Question.Keys;
    // Each lookup gets a flag of its own, so leaving one does not cancel the next; the work shares
    // it, as it may outlive this object.
    FRunningWanted = std::make_shared<std::atomic<bool>>(true);
    auto asked = std::make_shared<TQuestion>(std::move(Question));
    FRunning = std::make_unique<platform::TWorkerResult<quint32>>(
        [work = asked->Work, wanted = FRunningWanted] { return *wanted ? work() : platform::DROPEFFECT_NONE; },
        [this, asked](quint32 &Effect) { Store(*asked, Effect); }, DropEffectLookupThreads());
    FPatience.start();
}

void TDropEffectLookup::LeaveRunning()
{
    FPatience.stop();
    if (FRunningWanted)
        *FRunningWanted = false;
    FRunningWanted.reset();
    FRunning.reset();
}

void TDropEffectLookup::Store(const TQuestion &Question, quint32 Effect)
{
    // Called by the running lookup itself: it goes once it returned.
    FRunning.release()->deleteLater();
    FRunningWanted.reset();
    FPatience.stop();
    FAnswer.Store(Question.Target, Question.Keys, Effect);
    if (FWaiting)
        Start(*std::exchange(FWaiting, std::nullopt));
    // Comes last, with the answer stored and no member touched afterwards, so the callback can
    // call Find or Ask.
    if (FAnswered)
        FAnswered();
}

QByteArray DropTargetKey(PCItemIDList Target)
{
    return platform::ILToBytes(Target);
}

bool DragsLocalPlaces(const QMimeData *Mime)
{
    if (!Mime)
        return false;
    const QList<QUrl> urls = Mime->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &Url) { return Url.isLocalFile(); });
}

TDropEffectLookup::TWork DropEffectOnFolderWork(const QMimeData *Mime, PCItemIDList Target,
                                                Qt::KeyboardModifiers Keys)
{
    const QList<QUrl> urls = Mime ? Mime->urls() : QList<QUrl>();
    // Copies of the work share this one clone of Target; the addresses are copied above because
    // the work does not keep Mime.
    auto target = std::make_shared<platform::UniqueIDList>(platform::ILCloneUnique(Target));
    return [urls, target, Keys] {
        QMimeData places;
        places.setUrls(urls);
        return DropEffectOnFolder(&places, target->get(), Keys);
    };
}

} // namespace panels
