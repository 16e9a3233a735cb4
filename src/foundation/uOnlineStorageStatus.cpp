/*
 * Answers whether a path lies under a cloud-sync root and which sync state a file has. Both
 * answers come from a replaceable provider: its roots are cached in one process-wide state, while
 * file states are read afresh on each query. Setting a provider loads its roots and, if it names a
 * source file, starts a watcher that reloads them on change. A lock guards the provider pointer
 * because worker threads read it too; the cached roots have no lock and belong to the GUI thread.
 */
#include "foundation/uOnlineStorageStatus.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uRegistryMonitorThread.h"
#include "platform/FileNameCodec.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <mutex>
#include <optional>

#include <sys/xattr.h>

namespace foundation {

namespace {

// Counts the states from the last enumerator, so ossiSynPending must stay last when a state is
// added.
constexpr int StateCount = ossiSynPending + 1;
constexpr int MaxStateTextBytes = 256;

struct TOnlineStorageState {
    std::mutex ProviderLock; // the request worker reads the provider too
    std::shared_ptr<const TOnlineStorageProvider> Provider = std::make_shared<TNoOnlineStorageProvider>();
    std::optional<QStringList> Roots; // GUI thread only
    std::unique_ptr<TRegistryMonitorThread> Watcher;
};

TOnlineStorageState &State()
{
    static TOnlineStorageState state;
    return state;
}

// Returns a shared copy, so the provider outlives a replacement made while the caller is still
// using it, and the lock is not held during file access.
std::shared_ptr<const TOnlineStorageProvider> CurrentProvider()
{
    TOnlineStorageState &state = State();
    std::lock_guard lock(state.ProviderLock);
    return state.Provider;
}

void UseProvider(std::shared_ptr<const TOnlineStorageProvider> Provider)
{
    TOnlineStorageState &state = State();
    std::lock_guard lock(state.ProviderLock);
    // Null becomes the empty provider, so callers can use the pointer without testing it.
    state.Provider = Provider ? std::move(Provider) : std::make_shared<TNoOnlineStorageProvider>();
}

// The closing slash makes prefix tests stop at folder borders: /home/Cloud/ does not match
// /home/Cloud2/, yet the root folder itself still matches.
QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

} // namespace

TFileOnlineStorageProvider::TFileOnlineStorageProvider(const QString &RootsFile)
    : FRootsFile(RootsFile)
{
}

QStringList TFileOnlineStorageProvider::LoadRoots() const
{
    QFile file(FRootsFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList roots;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || !QDir::isAbsolutePath(line))
            continue;
        roots << WithTrailingSlash(QDir::cleanPath(line));
    }
    return roots;
}

bool TFileOnlineStorageProvider::ReadState(const QByteArray &RawPath, QVariant &Value) const
{
    char text[MaxStateTextBytes];
    // The attribute's bytes carry no terminating zero, so the returned size sets the length. A
    // value longer than the buffer makes the call fail and reads as no state.
    const ssize_t size = ::getxattr(RawPath.constData(), OnlineStorageStateAttribute, text, sizeof text);
    if (size < 0)
        return false;
    const QString state = QString::fromUtf8(text, size).trimmed();
    bool isNumber = false;
    const int number = state.toInt(&isNumber);
    Value = isNumber ? QVariant(number) : QVariant(state);
    return true;
}

void SetOnlineStorageProvider(std::shared_ptr<const TOnlineStorageProvider> Provider)
{
    TOnlineStorageState &state = State();
    // The watcher of the old source goes before the provider is replaced; a new one is made only
    // if the new provider names a source.
    state.Watcher.reset();
    UseProvider(std::move(Provider));
    LoadOnlineStorageRoots();
    const QString source = CurrentProvider()->RootsSource();
    if (source.isEmpty())
        return;
    state.Watcher = std::make_unique<TRegistryMonitorThread>(false, source);
    state.Watcher->OnChange = [](TRegistryMonitorThread *) { LoadOnlineStorageRoots(); };
    state.Watcher->Start();
}

QStringList OnlineStorageRoots()
{
    return State().Roots.value_or(QStringList());
}

void LoadOnlineStorageRoots()
{
    State().Roots = CurrentProvider()->LoadRoots();
}

bool IsInOnlineStorage(const QString &Path)
{
    const QString path = WithTrailingSlash(Path);
    const QStringList roots = OnlineStorageRoots();
    return std::any_of(roots.cbegin(), roots.cend(), [&](const QString &root) { return path.startsWith(root); });
}

bool IsOnlineStorageRoot(const QString &Path)
{
    return OnlineStorageRoots().contains(WithTrailingSlash(Path));
}

void GetOnlineStorageStatus(const QByteArray &RawPath, TOnlineStorageStatus &Status)
{
    // Resetting first means that an early return still leaves a defined result: the path,
    // ossiNothing and an empty text.
    Status = TOnlineStorageStatus();
    Status.FilePath = platform::FileNameToText(RawPath);
    QVariant value;
    if (RawPath.isEmpty() || !CurrentProvider()->ReadState(RawPath, value))
        return;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt) {
        const qint64 number = value.toLongLong();
        // With eleven states, 6 becomes ossiSyncing, while 11 or -1 leaves ossiNothing; the text
        // keeps the reported value either way.
        if (number >= 0 && number < StateCount)
            Status.NumericValue = TOnlineStorageStatusIcons(number);
    }
    Status.TextValue = value.toString();
}

void GetOnlineStorageStatus(const QString &Path, TOnlineStorageStatus &Status)
{
    GetOnlineStorageStatus(platform::TextToFileName(Path), Status);
}

void GetOnlineStorageStatusOfPIDL(PCItemIDList PIDL, TOnlineStorageStatus &Status)
{
    GetOnlineStorageStatus(PIDLToPath(PIDL), Status);
}

std::unique_ptr<TCommonThreadRequest> TOnlineStatusThreadRequest::Create() const
{
    return std::make_unique<TOnlineStatusThreadRequest>();
}

bool TOnlineStatusThreadRequest::HandleRequest()
{
    TOnlineStorageStatus status;
    GetOnlineStorageStatusOfPIDL(PIDL(), status);
    // Only the icon value is kept; the path and the text are dropped with the local status.
    FOnlineStorageStatus = status.NumericValue;
    return true;
}

void FinalizeOnlineStorageStatus()
{
    TOnlineStorageState &state = State();
    state.Watcher.reset();
    UseProvider(nullptr);
    state.Roots.reset();
}

} // namespace foundation
