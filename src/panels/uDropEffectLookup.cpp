#include "panels/uDropEffectLookup.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/WorkerResult.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace panels {

TDropEffectLookup::TDropEffectLookup(TAnswered Answered)
    : FAnswered(std::move(Answered))
{
}

TDropEffectLookup::~TDropEffectLookup() = default;

std::optional<quint32> TDropEffectLookup::Find(const QByteArray &Target, Qt::KeyboardModifiers Keys) const
{
    return FAnswer.Find(Target, Keys);
}

void TDropEffectLookup::Ask(const QByteArray &Target, Qt::KeyboardModifiers Keys, TWork Work)
{
    if (FRunning && FRunningTarget == Target && FRunningKeys == Keys) {
        FWaiting.reset();
        return;
    }
    TQuestion question{Target, Keys, std::move(Work)};
    if (FRunning)
        FWaiting = std::move(question);
    else
        Start(std::move(question));
}

void TDropEffectLookup::Clear()
{
    FRunning.reset();
    FWaiting.reset();
    FAnswer.Clear();
}

void TDropEffectLookup::Start(TQuestion Question)
{
    FRunningTarget = Question.Target;
    FRunningKeys = Question.Keys;
    auto asked = std::make_shared<TQuestion>(std::move(Question));
    FRunning = std::make_unique<platform::TWorkerResult<quint32>>(
        [work = asked->Work] { return work(); },
        [this, asked](quint32 &Effect) { Store(*asked, Effect); });
}

void TDropEffectLookup::Store(const TQuestion &Question, quint32 Effect)
{
    // Called by the running lookup itself: it goes once it returned.
    FRunning.release()->deleteLater();
    FAnswer.Store(Question.Target, Question.Keys, Effect);
    if (std::optional<TQuestion> next = std::exchange(FWaiting, std::nullopt))
        Start(std::move(*next));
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
    auto target = std::make_shared<platform::UniqueIDList>(platform::ILCloneUnique(Target));
    return [urls, target, Keys] {
        QMimeData places;
        places.setUrls(urls);
        return DropEffectOnFolder(&places, target->get(), Keys);
    };
}

} // namespace panels
