#pragma once

#include "fileops/uNonWinFSBase.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory_resource>
#include <vector>

// The common base of archive and FTP handlers: turns the flat entry list a
// container reports into a browsable folder tree, keeps the current folder,
// answers the list's columns, texts, hints and folder sizes, and maps
// entries to destination paths for extraction.
namespace fileops {

// Texts in the language in force: its constant of the same name, else
// English. Asked at each use, so that workers never read a text that the
// window changes.
QString QMListColPackedSize();
QString QMListColCRC();
QString QMListColDate();
QString QMListColMethod();
QString QMListNonFSHint();
QString QMListNonFSHintRatio();
QString QMErrItemNotFound();
QString QMOpsTrdErrCreateDir();
QString QMArcErrOutsideDestination();

// Result codes of packer plug-ins and of the handlers' own operations.
enum : int {
    E_END_ARCHIVE = 10,
    E_NO_MEMORY,
    E_BAD_DATA,
    E_BAD_ARCHIVE,
    E_UNKNOWN_FORMAT,
    E_EOPEN,
    E_ECREATE,
    E_ECLOSE,
    E_EREAD,
    E_EWRITE,
    E_SMALL_BUF,
    E_EABORTED,
    E_NO_FILES,
    E_TOO_MANY_FILES,
    E_NOT_SUPPORTED,
};

// The text of a result code; empty for codes without one.
QString ArcErrorCodeToText(int Code);

class TArcBaseNonWinFS : public TBaseNonWinFS {
public:
    TArcBaseNonWinFS();
    ~TArcBaseNonWinFS() override;

    void SetPath(const QString &Value) override;
    void PrepareExtraction(TNonFSExtractionTotals &Totals, bool CreateDirs, const QStringList *Selected,
                           const QString &DestDir, const QString &RootDir) override;
    void ThreadPutFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath) override;
    void ThreadRenameItem(TTrdNonFS &Thread, const QString &ItemPath, const QString &NewFullPath) override;
    void ThreadAddItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths, bool CreateDir) override;
    void ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths) override;
    QString ArcPathToDestPath(const QString &ArcPath, const QString &DestDir) override;
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    bool GetFiles(const QStringList &srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &NonFSRootDir, const QString &FilesMask, QAction *ActionToEnd, bool BackGround,
                  bool NoConfirmCollision) override;
    bool PutFiles(const QStringList &srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &FilesMask, QAction *ActionToEnd, bool BackGround) override;
    bool RenameItem(PFSItem Item, const QString &NewFullPath, QAction *ActionToEnd, bool BackGround) override;
    bool DeleteItems(const QList<PFSItem> &srcArcItem, const QString &FilesMask, QAction *ActionToEnd,
                     bool BackGround) override;
    bool CreateDir(const QString &NewDirName, QAction *ActionToEnd, bool BackGround) override;
    void GetHeaders(THeaderCol &HeaderCol) override;
    void SortList(int ColumnIndex, bool Ascending) override;
    QString GetItemText(PFSItem Item, int ColumnIndex) override;
    PFSItem GetPArcQMItem(int ItemIndexInHandlerList) const override;
    QString GetLastErrorMsg() const override;
    TSortType ColumnSortType(int ColumnIndex) const override;
    TFormatType ColumnFormatType(int ColumnIndex) const override;
    QString GetHintText(PFSItem Item) override;
    void CalcDirSize(PFSItem Item) override;
    bool CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) const override;
    bool CanYouHandleThis(const QString &FilePath) override;
    bool FolderIsSubfolderOfThisPath(const QString &RelativePath) const override;
    bool FolderIsSubfolderOfThisArc(const QString &AbsolutePath) const override;
    QString GetPluginName() const override;
    QString GetItemsProperties(bool FullArchive, PFSItem Item) override;
    QString AddEndPathDelim(const QString &aPath) const override;
    QString RemoveEndPathDelim(const QString &aPath) const override;
    QString AddRootDelimiter(const QString &aPath) const override;
    bool EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                             QStringList &ItemList) const override;
    bool HasSubFolder(const QString &aFullPath) const override;
    bool FileExistsInArc(const QString &FileName) const override;
    bool FolderExistsInArc(const QString &FolderName) const override;

    bool LastOperationOnError() const { return FLastOperationOnError; }
    // The records made so far: a large container has them only for the
    // entries of the folders shown and those extracted.
    size_t RecordCount() const { return FItemsMade.size(); }
    QString Delimiter() const { return FDelimiter; }
    // An entry's path as messages show it: folders separated by "/", as
    // everywhere else on this system.
    QString ShownPath(const QString &ArcPath) const;
    // The folders and files of the last extraction preparation, sorted; and
    // the entries it refused because their names would leave the
    // destination.
    const QStringList &FolderList() const { return lFolderList; }
    const QStringList &FileList() const { return lFileList; }
    const QStringList &RefusedList() const { return lRefusedList; }

protected:
    // An entry's path, held by whatever the entry came from: its record, or
    // the listing of a handler that makes records only when needed. An
    // entry costs a pointer rather than a text of its own; it reads as the
    // text.
    class TEntryPath {
    public:
        explicit TEntryPath(const QString &Path) : FPath(&Path) {}
        const QString &Text() const { return *FPath; }
        operator const QString &() const { return *FPath; }

    private:
        const QString *FPath;
    };
    // One entry of the container as the folder tree, its lookups, folder
    // sizes and extraction need it. A large archive keeps this much per
    // entry; the list's full record is made only for the entries of the
    // folders shown, and sizes are read where the entry came from.
    struct TArcEntry {
        explicit TArcEntry(const QString &Path) : Path(Path) {}

        TEntryPath Path;
        // The handler's own number for the entry (MakeRecord's source).
        quint32 Source = 0;
        // 1 + the record's place among those made; 0 until it is made
        // (see RecordOf).
        quint32 Record : 28 = 0;
        // Added with its source rather than with a record: its sizes are
        // the source's (SourceSizes).
        bool FromSource : 1 = false;
        bool IsFolder : 1 = false;
        bool IsGhosted : 1 = false;
    };
#if defined(__x86_64__)
    static_assert(sizeof(TArcEntry) == 16);
#endif
    struct TEntrySizes {
        qint64 Unpacked = 0;
        qint64 Packed = 0;
    };
    // A record for a reported entry, set as SetNonFSDefaults sets it, with
    // its extras; the handler owns it. Made in blocks with the others: a
    // large container costs no allocation per entry.
    PFSItem NewArcItem();
    // Takes a record from NewArcItem, its path set, into the full list and
    // the name index.
    PFSItem AddArcItem(PFSItem Item);
    // Takes an entry whose record MakeRecord makes when it is first needed.
    void AddArcEntry(const TArcEntry &Entry);
    // The record of an entry, made on first use.
    PFSItem RecordOf(TArcEntry &Entry);
    // A handler that adds entries without records makes them here, from
    // NewArcItem; the base makes a plain one from the entry itself.
    virtual PFSItem MakeRecord(const TArcEntry &Entry);
    // The sizes of an entry added with its source; none in the base.
    virtual TEntrySizes SourceSizes(quint32 Source) const;
    // The sizes the container reports for an entry (a folder's own, not
    // those of its content).
    TEntrySizes SizesOf(const TArcEntry &Entry) const;
    // Forgets every entry before the container is read again.
    void ClearItemLists();
    // Shows every entry, unselected: for a container listed one folder at
    // a time.
    void ShowEveryItem();
    // Every entry, the reported ones and the folders added for them.
    const std::deque<TArcEntry> &AllEntries() const { return FullArcQMNonWinFSList; }
    std::deque<TArcEntry> &AllEntries() { return FullArcQMNonWinFSList; }
    // Navigation to a folder that has no existing ancestor.
    virtual void Beep();
    // Whether Target, a path below DestDir, still resolves below it through
    // whatever earlier entries put on disk.
    bool DestPathStaysBelow(const QString &Target, const QString &DestDir);
    // While trusted, a folder found free of symbolic links is not looked at
    // again for the next targets in it: for an extraction that itself puts
    // no link on disk. Each preparation of an extraction ends the trust.
    void TrustFoldersChecked(bool Trusted);

    QString FLastErrorMsg;
    QString RootDirOfOrigin;
    QString FPluginName;
    bool FLastOperationOnError = false;
    QString FDelimiter = QStringLiteral("\\");

private:
    // 1 + the place of a record among those made.
    quint32 NumberOfRecord(PFSItem Item) const;
    bool IndexHolds(const QString &FullPath) const;
    // Sorts the entries added since the last lookup into the index.
    void SortIndex() const;
    // The first entry of the sorted index whose path is not before Path.
    std::vector<quint32>::const_iterator IndexLowerBound(const QString &Path) const;
    const QString &IndexedPath(quint32 Position) const { return FullArcQMNonWinFSList[Position].Path; }
    bool SortedIndexHolds(const QString &FullPath) const;
    // Climbs from Value to its nearest ancestor the index holds; false when
    // there is none.
    bool ClimbToExistingFolder(QString &Value) const;
    bool IsDirectlyBelow(const QString &Path, const QString &Folder) const;
    // Adds the folders of FolderPath that are neither indexed nor in Made,
    // and puts them in Made; they take their times and texts from Entry.
    void EnsureParentChain(const QString &FolderPath, quint32 Entry, QSet<QString> &Made);
    void AddToExtraction(TNonFSExtractionTotals &Totals, const TArcEntry &Entry, bool ListFile);
    void DropFoldersOfRefusedEntriesOnly();
    void CreateDestinationFolders(const QString &DestDir);
    // The destination-relative segments of an entry, or an empty list when
    // the name would leave the destination.
    QStringList SafeRelativeSegments(const QString &ArcPath);
    // The destination's canonical path, empty while it does not exist;
    // found once per extraction rather than once per entry.
    QString CanonicalDestination(const QString &DestDir);

    // The destination CanonicalDestination last resolved, and its result.
    QString FResolvedDestDir;
    QString FCanonicalDest;
    bool FTrustFoldersChecked = false;
    QString FFolderWithoutLinks;
    // The records and their extras; freed together by ClearItemLists.
    std::pmr::monotonic_buffer_resource FItemMemory;
    // Every record NewArcItem made, listed or not, to be destroyed.
    std::vector<PFSItem> FItemsMade;
    // In blocks: the folders added after the reported entries neither move
    // them nor need a second copy of the list while it grows.
    std::deque<TArcEntry> FullArcQMNonWinFSList;
    QList<PFSItem> DisplayedArcQMNonWinFSList;
    // The positions of the entries in the full list by path (equal paths in
    // the order added): a sorted array rather than a tree, whose nodes
    // would cost a large archive several times the position per entry.
    // Entries are added at its end and sorted in at the next lookup; the
    // first FIndexSorted are sorted.
    mutable std::vector<quint32> lItemsListSorted;
    mutable size_t FIndexSorted = 0;
    QStringList lFolderList;
    QStringList lFileList;
    QStringList lRefusedList;
};

} // namespace fileops
