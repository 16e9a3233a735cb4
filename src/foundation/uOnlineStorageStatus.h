#pragma once

#include "foundation/MPThreadManagerQM.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace foundation {

// The ordinal is the state value a sync client reports.
enum TOnlineStorageStatusIcons {
    ossiNothing,
    ossiAvailOnline,
    ossiAvailOnDevice,
    ossiAvailOnDeviceAlways,
    ossiSyncPendingUpload,
    ossiSyncPeindingDownload,
    ossiSyncing,
    ossiError,
    ossiWarning,
    ossiExcluded,
    ossiSynPending,
};

struct TOnlineStorageStatus {
    QString FilePath;
    TOnlineStorageStatusIcons NumericValue = ossiNothing;
    QString TextValue;
};

// Where cloud-sync roots and file states come from. Linux desktops have no
// common registry of sync clients, so by default there is none and every
// answer is "not synced".
class TOnlineStorageProvider {
public:
    virtual ~TOnlineStorageProvider() = default;
    // GUI thread: the sync root folders.
    virtual QStringList LoadRoots() const = 0;
    // The file whose change means the roots may have changed; empty: none.
    virtual QString RootsSource() const = 0;
    // Any thread: the state value of a file, false when it has none.
    virtual bool ReadState(const QByteArray &RawPath, QVariant &Value) const = 0;
};

class TNoOnlineStorageProvider : public TOnlineStorageProvider {
public:
    QStringList LoadRoots() const override { return {}; }
    QString RootsSource() const override { return {}; }
    bool ReadState(const QByteArray &, QVariant &) const override { return false; }
};

// Attribute in which a sync client (or a script wired to one) stores a
// file's state as decimal text.
constexpr char OnlineStorageStateAttribute[] = "user.quillenmark.cloudstate";

// Roots listed in a text file, one absolute folder a line ('#' starts a
// comment); file states from OnlineStorageStateAttribute.
class TFileOnlineStorageProvider : public TOnlineStorageProvider {
public:
    explicit TFileOnlineStorageProvider(const QString &RootsFile);
    QStringList LoadRoots() const override;
    QString RootsSource() const override { return FRootsFile; }
    bool ReadState(const QByteArray &RawPath, QVariant &Value) const override;

private:
    QString FRootsFile;
};

// GUI thread: uses the provider from now on, loads its roots and follows
// changes of its roots file. Null restores the default.
void SetOnlineStorageProvider(std::shared_ptr<const TOnlineStorageProvider> Provider);

// The sync roots, each ending with "/"; empty until loaded.
QStringList OnlineStorageRoots();
void LoadOnlineStorageRoots();
// Paths compare case-sensitively, as the file system does.
bool IsInOnlineStorage(const QString &Path);
bool IsOnlineStorageRoot(const QString &Path);
// Never fails: without a state the result is ossiNothing. Any thread.
void GetOnlineStorageStatus(const QByteArray &RawPath, TOnlineStorageStatus &Status);
void GetOnlineStorageStatus(const QString &Path, TOnlineStorageStatus &Status);
// The state of the item an absolute list names; an item without a
// file-system path has none.
void GetOnlineStorageStatusOfPIDL(PCItemIDList PIDL, TOnlineStorageStatus &Status);

// The cloud-sync state of an item, for the panels' background requests.
class TOnlineStatusThreadRequest : public TPIDLThreadRequest {
public:
    std::unique_ptr<TCommonThreadRequest> Create() const override;
    bool HandleRequest() override;
    TOnlineStorageStatusIcons OnlineStorageStatus() const { return FOnlineStorageStatus; }

private:
    TOnlineStorageStatusIcons FOnlineStorageStatus = ossiNothing;
};

// Shutdown: stops following the roots file before anything else goes.
void FinalizeOnlineStorageStatus();

} // namespace foundation
