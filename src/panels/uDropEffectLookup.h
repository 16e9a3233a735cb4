#pragma once

#include "panels/uPaneDrops.h"
#include "platform/ItemIDList.h"
#include "platform/ShellTypes.h"

#include <QByteArray>
#include <QTimer>
#include <Qt>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QObject;
class QThreadPool;

// The effect a drag gets over a folder, looked up on a worker: the folder
// may lie on a slow or hung mount, and a drag hovering over it must never
// hold the window. Until the answer is known the target shows the drag a
// provisional effect; the drop itself is decided apart.
namespace panels {

// How long a lookup may take before the next one asked starts beside it.
constexpr std::chrono::milliseconds LookupPatience{250};

class TDropEffectLookup {
public:
    // Runs on the window's thread once an answer was stored.
    using TAnswered = std::function<void()>;
    using TWork = std::function<quint32()>;

    explicit TDropEffectLookup(TAnswered Answered, std::chrono::milliseconds Patience = LookupPatience);
    ~TDropEffectLookup();
    TDropEffectLookup(const TDropEffectLookup &) = delete;
    TDropEffectLookup &operator=(const TDropEffectLookup &) = delete;

    // The effect known for Target with Keys held; none while not looked up.
    std::optional<quint32> Find(const QByteArray &Target, Qt::KeyboardModifiers Keys) const;
    // Looks the effect up by Work on a worker. Asked while another lookup
    // runs, the last one asked follows it, so a drag sweeping over many
    // targets looks at the one it rests on. A lookup that has not answered
    // within its patience (a hung mount) is left to end on its own and
    // its answer is dropped: the one asked next starts beside it.
    void Ask(const QByteArray &Target, Qt::KeyboardModifiers Keys, TWork Work);
    // The drag ended or the targets changed: answers known or coming are
    // forgotten.
    void Clear();

private:
    struct TQuestion {
        QByteArray Target;
        Qt::KeyboardModifiers Keys;
        TWork Work;
    };
    void Start(TQuestion Question);
    // The running lookup goes on alone; nothing waits for its answer.
    void LeaveRunning();
    void StartWaiting();
    void Store(const TQuestion &Question, quint32 Effect);

    TAnswered FAnswered;
    TDropEffectCache FAnswer;
    // The running lookup, whose answer is dropped when it goes; its work
    // is skipped when it is left before a thread took it.
    std::unique_ptr<QObject> FRunning;
    std::shared_ptr<std::atomic<bool>> FRunningWanted;
    QByteArray FRunningTarget;
    Qt::KeyboardModifiers FRunningKeys;
    // Runs while the running lookup is within its patience.
    QTimer FPatience;
    std::optional<TQuestion> FWaiting;
};

// The threads every drop-effect lookup of the program runs on, at most
// MaxLookupThreads: lookups stuck on hung mounts hold at most that many,
// and none of the shared pool's. Once all are stuck the next lookup waits
// for one of them, and its target keeps the provisional effect.
constexpr int MaxLookupThreads = 4;
QThreadPool &DropEffectLookupThreads();

// The identity of a folder to drop on, as TDropEffectLookup keys it.
QByteArray DropTargetKey(PCItemIDList Target);
// Whether a drag carries local files, which DropEffectOnFolder answers
// NONE without; tells by the places' names alone.
bool DragsLocalPlaces(const QMimeData *Mime);
// The work that finds DropEffectOnFolder's answer on a worker: it holds a
// copy of the dragged places and of Target.
TDropEffectLookup::TWork DropEffectOnFolderWork(const QMimeData *Mime, PCItemIDList Target,
                                                Qt::KeyboardModifiers Keys);
// The effect a drag over a folder shows while its own is looked up: a
// copy, which loses nothing whatever the folder turns out to take.
constexpr quint32 ProvisionalDropEffect = platform::DROPEFFECT_COPY;

} // namespace panels
