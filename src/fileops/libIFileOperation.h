#pragma once

#include "platform/ItemIDList.h"
#include "platform/ShellTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

// The desktop's own file-operation service, used when the user prefers it
// to our copy engine: copies, moves, deletions, renames and new items are
// queued by path or by item-identifier list and performed in one call
// through GIO. It has no window of its own: a conflict or any other failure
// stops the queue and is reported, never answered silently.
namespace fileops {

using platform::HRESULT;

class EFileOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a performed queue answers beyond S_OK.
constexpr HRESULT COPYENGINE_E_USER_CANCELLED = platform::MakeFailure(0x80270000u);
constexpr HRESULT HRESULT_ERROR_FILE_NOT_FOUND = platform::HResultFromWin32(2);
constexpr HRESULT HRESULT_ERROR_ACCESS_DENIED = platform::HResultFromWin32(5);
constexpr HRESULT HRESULT_ERROR_ALREADY_EXISTS = platform::HResultFromWin32(183);
constexpr HRESULT HRESULT_ERROR_DISK_FULL = platform::HResultFromWin32(112);

// The directory attribute of AddNewItemToQueue.
constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;

class TFileOperation {
public:
    TFileOperation();
    ~TFileOperation();
    // A moved-from operation has no queue: its calls raise.
    TFileOperation(TFileOperation &&) noexcept;
    TFileOperation &operator=(TFileOperation &&) noexcept;

    // A deletion asked for the trash fails rather than destroy an item that
    // cannot go there; without it such an item is deleted for good.
    bool FWantNukeWarning = true;
    // A copy or move onto a taken name gets a free name ("a (2).txt").
    bool FRenameOnCollision = false;
    // Deletions go to the trash.
    bool FAllowUndo = true;
    // The service shows nothing here; kept for the callers that set them.
    bool FSilent = false;
    bool FShowElevationPrompt = true;
    bool FFilesOnly = false;
    bool FNoErrorUI = false;
    // Every question answered Yes: copies and moves replace what is in the
    // way. Off, a taken name fails the queue.
    bool FNoConfirmation = false;

    // Each queues one action and answers S_OK. A source that does not exist
    // or has no local path, a destination that is no absolute path or a
    // name holding "/" is not queued: the answer is then a failure and
    // LastErrorText says why. The destination folder of a copy, move or new
    // item may not exist yet: it is made when the queue is performed. Every
    // member but the constructors raises EFileOperation "Cannot perform the
    // requested operations" when the object has no queue (moved from).
    HRESULT AddCopyItemToQueue(const QString &SourceItem, const QString &DestinationItem,
                               const QString &CopyName = QString());
    HRESULT AddCopyItemPIDLToQueue(PCItemIDList SourceItem, const QString &DestinationItem,
                                   const QString &CopyName = QString());
    HRESULT AddMoveItemToQueue(const QString &SourceItem, const QString &DestinationItem,
                               const QString &CopyName = QString());
    HRESULT AddMoveItemPIDLToQueue(PCItemIDList SourceItem, const QString &DestinationItem,
                                   const QString &CopyName = QString());
    HRESULT AddDeleteItemToQueue(const QString &SourceItem);
    HRESULT AddDeleteItemPIDLToQueue(PCItemIDList SourceItem);
    // A new item aName in DestinationFolder: a copy of TemplateName when
    // given, else an empty folder (FILE_ATTRIBUTE_DIRECTORY) or file.
    HRESULT AddNewItemToQueue(const QString &DestinationFolder, const QString &aName, const QString &TemplateName,
                              quint32 FileAttributes);
    HRESULT AddRenameItemToQueue(const QString &SourceItem, const QString &NewName);
    HRESULT AddRenameItemPIDLToQueue(PCItemIDList SourceItem, const QString &NewName);
    void ClearQueue();

    // Performs the queue in order, on the calling thread, and empties it.
    // Stops at the first failure: its HRESULT is answered and
    // LastErrorText names the item and the reason. Cancel answers
    // COPYENGINE_E_USER_CANCELLED.
    HRESULT PerformOperationsInQueue();
    // The last perform was cancelled.
    bool GetAnyOperationsAborted();
    QString LastErrorText() const;

    // Any thread: stops the running perform at the next block.
    void Cancel();
    // Called during a copy with the bytes done and the total of the
    // current item.
    std::function<void(qint64 Done, qint64 Total)> OnProgress;

    struct TQueueItem;

private:
    struct TQueue;
    TQueue &Queue() const;
    HRESULT Add(TQueueItem Item);

    std::unique_ptr<TQueue> InternalIFileOp;
};

} // namespace fileops
