#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QThread;

// What a file-operation worker and its progress window share. The worker
// never touches a window: it reports progress, asks questions and honours
// pause and cancel through this object, from its own thread; the window
// answers on the GUI thread.
namespace fileops {

// The questions a worker puts and their answers, as the confirmation
// dialog shows and returns them.
enum TBtnType {
    btYes,
    btNo,
    btOK,
    btCancel,
    btRetry,
    btIgnore,
    btNoToAll,
    btYesToAll,
    btHelp,
    btRename,
    btIgnoreAll,
    btViewLog,
    btElevate,
};

// A set of button types: bit n stands for the type of ordinal n.
class TBtnTypes {
public:
    constexpr TBtnTypes() = default;
    constexpr TBtnTypes(std::initializer_list<TBtnType> Types)
    {
        for (const TBtnType type : Types)
            FBits |= 1u << type;
    }
    constexpr bool Contains(TBtnType Type) const { return FBits & (1u << Type); }
    constexpr quint32 Bits() const { return FBits; }
    constexpr bool operator==(const TBtnTypes &) const = default;

private:
    quint32 FBits = 0;
};

enum TDlgType { dtWarning, dtError, dtInformation, dtConfirmation, dtCustom };

// The dialog's answers; callers store and compare these numbers.
enum TDlgMessModalResult {
    dmmrNone = 0,
    dmmrOK = 1,
    dmmrCancel = 2,
    dmmrRetry = 3,
    dmmrIgnore = 4,
    dmmrYes = 5,
    dmmrNo = 6,
    dmmrNoToAll = 7,
    dmmrYesToAll = 8,
    dmmrHelp = 9,
    dmmrRename = 10,
    dmmrIgnoreAll = 11,
    dmmrTryElevated = 12,
};

// One question, as the confirmation dialog puts it.
struct TConfirmQuestion {
    TBtnTypes Buttons;
    TDlgType DialogType = dtCustom;
    QString Text;
    QString FileToRenameIfAny;
    QString Log;
    QString Title;
    // The button Enter chooses; none: the first one shown. A question whose
    // first answer could lose data names the safe one.
    std::optional<TBtnType> DefaultButton = std::nullopt;
};

// An answer to a question: for a Rename, the full path the user chose.
struct TConfirmAnswer {
    TConfirmAnswer(TDlgMessModalResult AResult = dmmrCancel, QString ARenamedItemName = QString())
        : Result(AResult)
        , RenamedItemName(std::move(ARenamedItemName))
    {
    }
    TDlgMessModalResult Result;
    QString RenamedItemName;
};

// The raw figures of a running operation; the window turns them into texts.
struct TFileOpProgressState {
    qint64 NbTotFiles = 0;
    qint64 NbDoneFiles = 0;
    qint64 VolTotal = 0;
    qint64 VolDone = 0;
    qint64 CurrentFileSize = 0;
    qint64 CurrentFileProgress = 0;
    // The operation's name in the caption ("Copy", ...).
    QString Operation;
    // The first and second line: the current source and destination texts,
    // already worded ("From: ...", "To: ..."; an empty line stays empty).
    QString SourceLine;
    QString DestinationLine;
    // Copies and moves count bytes; other operations show "--" for volumes,
    // speed and time left.
    bool CountsVolume = true;
};

class TFileOpControl : public std::enable_shared_from_this<TFileOpControl> {
public:
    // Create it on the GUI thread; any thread may hold the last reference.
    static std::shared_ptr<TFileOpControl> Create();

    // Any thread. Cancel wakes a worker that waits for an answer or pauses.
    void RequestCancel();
    bool IsCancelled() const { return FCancel.load(); }
    void SetPaused(bool Paused);
    bool IsPaused() const;

    // Worker: the pause point between items and between blocks. Waits while
    // the operation is paused; answers whether it was cancelled.
    bool CheckPauseAndCancel();

    // Worker: asks the question on the GUI thread and waits for the answer.
    // Answers Cancel at once when the operation is cancelled (also while the
    // question is on screen) or no window answers questions. Called on the
    // GUI thread, it asks directly.
    TDlgMessModalResult Ask(const TConfirmQuestion &Question);
    // The full path the user chose at this operation's last Rename answer
    // (the item's own path when the question offered it unchanged).
    QString RenamedItemName() const;

    // Worker: asks for the password of Container on the GUI thread and
    // waits for it; none when it was not given, the operation is cancelled
    // (also while the question is on screen) or no window asks.
    std::optional<QString> AskPassword(const QString &Container);

    // Worker: the latest figures; the window is refreshed on the GUI thread
    // with the newest figures only, however often this is called.
    void ReportProgress(const TFileOpProgressState &State);

    // GUI thread: who answers questions and shows progress. Unset (the
    // window went), questions answer Cancel and progress is dropped.
    using TQuestionHandler = std::function<TConfirmAnswer(const TConfirmQuestion &)>;
    using TProgressHandler = std::function<void(const TFileOpProgressState &)>;
    using TPasswordHandler = std::function<std::optional<QString>(const QString &Container)>;
    void SetQuestionHandler(TQuestionHandler Handler) { FQuestionHandler = std::move(Handler); }
    void SetPasswordHandler(TPasswordHandler Handler) { FPasswordHandler = std::move(Handler); }
    void SetProgressHandler(TProgressHandler Handler) { FProgressHandler = std::move(Handler); }

private:
    TFileOpControl();
    bool OnGuiThread() const;
    void DeliverProgress();
    // Runs GuiCall on the GUI thread and waits for its answer; Otherwise
    // when the operation is cancelled first.
    template <typename T> T AnswerOnGuiThread(std::function<T()> GuiCall, T Otherwise);

    QThread *const FGuiThread;
    std::atomic<bool> FCancel{false};
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    bool FPaused = false;
    std::optional<TFileOpProgressState> FPendingProgress;
    QString FRenamedItemName;
    TQuestionHandler FQuestionHandler;
    TProgressHandler FProgressHandler;
    TPasswordHandler FPasswordHandler;
};

using PFileOpControl = std::shared_ptr<TFileOpControl>;

} // namespace fileops
