#pragma once

#include "panels/uFSItem.h"
#include "panels/uNonWinFSTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <stdexcept>

class QAction;

// The interface of every container a panel browses like a folder although
// it is not one: an archive (through the archive engine or a packer
// plug-in) or an FTP server. The list model owns one handler and reaches the
// container only through it.
namespace fileops {

using panels::PFSItem;
using panels::TFSItem;
using panels::TNonWinFSType;

// The worker that runs the thread bodies below (fileops/trdNonFS.h).
class TTrdNonFS;

// Capabilities of a handler, tested against its capability word, whose bits
// are those of the packer plug-in interface.
enum TNonWinFSCaps : int {
    nwcCanGet,
    nwcCanPut,
    nwcCanPutMultiple,
    nwcCanModify,
    nwcPriorToSystem,
    nwcCanCreate,
    nwcHasOptions,
    nwcCanDetect,
    nwcCanSearchContent,
    nwcCanEncrypt,
};

// Bits of the capability word.
enum : int {
    PK_CAPS_NEW = 1,
    PK_CAPS_MODIFY = 2,
    PK_CAPS_MULTIPLE = 4,
    PK_CAPS_DELETE = 8,
    PK_CAPS_OPTIONS = 16,
    PK_CAPS_MEMPACK = 32,
    PK_CAPS_BY_CONTENT = 64,
    PK_CAPS_SEARCHTEXT = 128,
    PK_CAPS_HIDE = 256,
    PK_CAPS_ENCRYPT = 512,
};

enum TSizeDisp { sdB, sdKB, sdMB, sdGB, sdDynamic };
enum TSortType { stString, stNumeric };
enum TFormatType { ftNone, ftNumeric, ftFileTime };

// Archive formats, as content detection finds them and as a new archive is
// made. The ordinals are stored (recent archive settings): never reorder.
enum TArchiveType : quint8 {
    atUnk,
    atRar,
    atZip,
    at7z,
    atZ,
    atTar,
    atCab,
    atArj,
    atLzh,
    atGz,
    atBz2,
    atIso,
    atChm,
    atDeb,
    atRpm,
    atCpio,
    atNsis,
    atWim,
    atComp,
    atLzma,
    atPe,
    atElf,
    atMach_O,
    atUdf,
    atXar,
    atMub,
    atHfs,
    atDmg,
    atBkf,
    atSplit,
    atXz,
    atLzma86,
    atMSLZ,
    atSquashFS,
    atCramFS,
    atSWF,
    atSWFc,
    atFLV,
    atMBR,
};

// One list column; index 0 is always the name.
struct THeaderDetails {
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int Width = 0;
};
using THeaderCol = QList<THeaderDetails>;

// "Not set" for the numeric options below: the archive engine picks its own
// default.
constexpr quint32 CompressionOptionNotSet = 0xFFFFFFFFu;

constexpr quint64 SolidBlockNotSet = ~quint64(0);

// One archive creation, as the create-archive dialog fills it.
struct TCompressionInfo {
    QStringList OriginalItems;
    QString DestMask;
    QString Filter = QStringLiteral("*.*");
    bool OneArcByItem = false;
    TArchiveType ArcFormat = at7z;
    TNonWinFSType ArcType = panels::nwtARCQMX;
    bool ArcPrecedeByTar = false;
    bool CreateSFX = false;
    bool secEncrypt = false;
    QString secPassWord;
    QString secEncryptMode;
    bool secEncryptHeaderNames = false;
    bool secEncryptHeaderAllowed = false;
    quint32 optComprLvl = CompressionOptionNotSet;
    quint32 optComprMthd = CompressionOptionNotSet;
    quint32 optDictSize = CompressionOptionNotSet;
    quint32 optOrder = CompressionOptionNotSet;
    // Bytes per solid block: 64 bits, since the offered sizes reach 64 GB.
    // 0 is non-solid; SolidBlockNotSet leaves the engine's own (solid) choice.
    quint64 optSolidBlockSize = SolidBlockNotSet;
    quint32 optNbrThread = CompressionOptionNotSet;
    bool optSplitVolumes = false;
    QList<quint32> optVolumesSizes;
};

// What an extraction has to do, counted while it is prepared.
struct TNonFSExtractionTotals {
    qint64 VolTotalToDo = 0;
    qint64 NbFilesToHandle = 0;
};

// The failure of a handler operation; its text is shown to the user as is.
class ENonWinFSError : public std::runtime_error {
public:
    explicit ENonWinFSError(const QString &Text) : std::runtime_error(Text.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

// What a handler asks of the screen, on the GUI thread. A program without
// one registers nothing: then no password is given and nothing beeps.
struct TNonFSScreenHooks {
    // The password of the container at Path; false when the user declined.
    std::function<bool(const QString &Path, QString &Password)> AskPassword;
    // A navigation that was refused.
    std::function<void()> Beep;
};
// Replaces the hooks; at start-up, before any handler asks.
void RegisterNonFSScreenHooks(TNonFSScreenHooks Hooks);
const TNonFSScreenHooks &NonFSScreenHooks();

// Sets a new record of a container's entry as having nothing known yet: no
// picture, no colour of its own.
void SetNonFSDefaults(TFSItem &Item);

// Whether a capability word grants a capability.
bool CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch);
// Size as "1,024 B", "1.5 KB": a fixed unit, or with sdDynamic the largest
// unit up to GB that keeps the value above 1024 at most.
QString ConvertSizeToString(double Size, TSizeDisp SizeDisp);
// "R", "H", "S", "A", "C" for the read-only, hidden, system, archive and
// compressed bits, in that order.
QString AttributesToLetters(quint32 Attributes);

// The abstract handler. Paths inside the container use the handler's
// delimiter, run from the root without leading or trailing delimiter; the
// current folder (Path) is empty at the root and otherwise ends with the
// delimiter. Operations fail by raising ENonWinFSError.
class TBaseNonWinFS {
public:
    TBaseNonWinFS() = default;
    virtual ~TBaseNonWinFS() = default;
    TBaseNonWinFS(const TBaseNonWinFS &) = delete;
    TBaseNonWinFS &operator=(const TBaseNonWinFS &) = delete;

    // Makes Value the current folder and lists its items.
    virtual void SetPath(const QString &Value) = 0;
    // Splits the items to extract into folders and files, counts them into
    // Totals and, with CreateDirs, creates the destination folder tree.
    // Without Selected the whole container is extracted.
    virtual void PrepareExtraction(TNonFSExtractionTotals &Totals, bool CreateDirs, const QStringList *Selected,
                                   const QString &DestDir, const QString &RootDir) = 0;
    // Bodies run by a worker thread.
    virtual void ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                                const QString &DstFullPath, const QString &NonFSRootDir) = 0;
    virtual void ThreadPutFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                                const QString &DstFullPath) = 0;
    virtual void ThreadRenameItem(TTrdNonFS &Thread, const QString &ItemPath, const QString &NewFullPath) = 0;
    virtual void ThreadAddItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths, bool CreateDir) = 0;
    virtual void ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths) = 0;
    // The file-system path an item is extracted to, or empty when the item
    // must not be written there (its name would leave DestDir).
    virtual QString ArcPathToDestPath(const QString &ArcPath, const QString &DestDir) = 0;
    virtual void OpenNonWinFS(const QString &NonWinFSPath) = 0;
    virtual void CloseNonWinFS() = 0;
    virtual bool GetFiles(const QStringList &srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                          const QString &NonFSRootDir, const QString &FilesMask, QAction *ActionToEnd,
                          bool BackGround, bool NoConfirmCollision) = 0;
    virtual bool PutFiles(const QStringList &srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                          const QString &FilesMask, QAction *ActionToEnd, bool BackGround) = 0;
    virtual bool RenameItem(PFSItem Item, const QString &NewFullPath, QAction *ActionToEnd, bool BackGround) = 0;
    virtual bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &FilesMask, QAction *ActionToEnd,
                             bool BackGround) = 0;
    virtual bool CreateDir(const QString &NewDirName, QAction *ActionToEnd, bool BackGround) = 0;
    virtual void GetHeaders(THeaderCol &HeaderCol) = 0;
    virtual void SortList(int ColumnIndex, bool Ascending) = 0;
    virtual QString GetItemText(PFSItem Item, int ColumnIndex) = 0;
    virtual PFSItem GetPArcQMItem(int ItemIndexInHandlerList) const = 0;
    virtual QString GetLastErrorMsg() const = 0;
    virtual TSortType ColumnSortType(int ColumnIndex) const = 0;
    virtual TFormatType ColumnFormatType(int ColumnIndex) const = 0;
    virtual QString GetHintText(PFSItem Item) = 0;
    virtual void CalcDirSize(PFSItem Item) = 0;
    virtual bool IsOperationThreadRunning() const = 0;
    virtual bool CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) const = 0;
    // Content test: whether this handler opens the file whatever its name.
    virtual bool CanYouHandleThis(const QString &FilePath) = 0;
    virtual bool FolderIsSubfolderOfThisPath(const QString &RelativePath) const = 0;
    virtual bool FolderIsSubfolderOfThisArc(const QString &AbsolutePath) const = 0;
    virtual QString GetPluginName() const = 0;
    // What the container is, in a user's words, for the ".." item.
    virtual QString ContainerKindText() const { return GetPluginName(); }
    virtual QString GetItemsProperties(bool FullArchive, PFSItem Item) = 0;
    virtual QString AddEndPathDelim(const QString &aPath) const = 0;
    virtual QString RemoveEndPathDelim(const QString &aPath) const = 0;
    virtual QString AddRootDelimiter(const QString &aPath) const = 0;
    virtual bool EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                     QStringList &ItemList) const = 0;
    virtual bool HasSubFolder(const QString &aFullPath) const = 0;
    virtual bool FileExistsInArc(const QString &FileName) const = 0;
    virtual bool FolderExistsInArc(const QString &FolderName) const = 0;

    TNonWinFSType NonWinFSType() const { return FNonWinFSType; }
    TSizeDisp SizeDisp() const { return FSizeDisp; }
    void SetSizeDisp(TSizeDisp Value) { FSizeDisp = Value; }
    int ItemCount() const { return FItemCount; }
    QString Path() const { return FPath; }
    bool CanRename() const { return FCanRename; }
    QString NonFSPIPath() const { return FNonFSPIPath; }
    void SetNonFSPIPath(const QString &Value) { FNonFSPIPath = Value; }
    int NonFSCaps() const { return FNonFSCaps; }
    bool RefreshNeedsReopening() const { return FRefreshNeedsReopening; }
    void SetRefreshNeedsReopening(bool Value) { FRefreshNeedsReopening = Value; }

    // For encrypted containers. A secret: never logged or stored.
    QString Password;
    // The container open now (long path).
    QString CurrentFileDealingWith;

protected:
    TNonWinFSType FNonWinFSType = panels::nwtNone;
    TSizeDisp FSizeDisp = sdB;
    int FItemCount = 0;
    bool FCanRename = false;
    QString FNonFSPIPath;
    QString FShortNonFSPath;
    QString FLongNonFSPath;
    int FNonFSCaps = 0;
    bool FRefreshNeedsReopening = true;
    // Last progress display of a handler callback (milliseconds since the epoch).
    qint64 FArcTickLastUpdate = 0;
    QString FPath;
};

} // namespace fileops
