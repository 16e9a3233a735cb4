#include "fileops/uArchiveChanges.h"

#include "fileops/uArcSignatures.h"
#include "fileops/uArcTempFiles.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uSevenZipFormats.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

QString QMErrArcOnlyOneFile()
{
    return FileOpsText("QMErrArcOnlyOneFile", "The format of the destination archive can only contain one single file.");
}

QString QMOpsTrdConfirmDirExists()
{
    return FileOpsText("QMOpsTrdConfirmDirExists", "The folder already exists");
}

QString QMOpsTrdErrCreateFileCollision()
{
    return FileOpsText("QMOpsTrdErrCreateFileCollision", "A folder already exists with the name\n%1");
}

QString QMArcErrNotInArchive()
{
    return FileOpsText("QMArcErrNotInArchive", "%1 is not in the archive %2");
}

QString QMArcErrCannotChange()
{
    return FileOpsText("QMArcErrCannotChange", "The archive %1 cannot be changed: %2");
}

QString QMArcErrBadRename()
{
    return FileOpsText("QMArcErrBadRename", "Cannot rename \"%1\" to \"%2\" in %3");
}

QString QMArcErrSourceMissing()
{
    return FileOpsText("QMArcErrSourceMissing", "Cannot add %1: it does not exist");
}

QString QMArcErrNoItems()
{
    return FileOpsText("QMArcErrNoItems", "Nothing to archive");
}

namespace {

// One item of an opened archive, as the update needs it.
struct TArcEntry {
    QString Path;
    bool IsFolder = false;
    quint64 Size = 0;
    quint32 Attributes = 0;
    quint64 CreationTime = 0;
    quint64 LastWriteTime = 0;
};

QString ArchivePath(QString Path)
{
    Path.replace(u'\\', u'/');
    while (Path.startsWith(u'/'))
        Path.remove(0, 1);
    while (Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}

QString LastSegment(const QString &Path)
{
    QString trimmed = Path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString ParentOf(const QString &ArcPath)
{
    const qsizetype slash = ArcPath.lastIndexOf(u'/');
    return slash < 0 ? QString() : ArcPath.left(slash);
}

QString JoinArc(const QString &Folder, const QString &Name)
{
    return Folder.isEmpty() ? Name : Folder + u'/' + Name;
}

quint64 FileTimeProp(I7zInArchive &Reader, quint32 Index, PROPID PropID)
{
    PROPVARIANT value = Reader.GetItemProp(Index, PropID);
    const quint64 time =
        value.vt == VT_FILETIME ? quint64(value.filetime.dwHighDateTime) << 32 | value.filetime.dwLowDateTime : 0;
    Reader.ClearItemProp(value);
    return time;
}

quint32 NumberProp(I7zInArchive &Reader, quint32 Index, PROPID PropID)
{
    PROPVARIANT value = Reader.GetItemProp(Index, PropID);
    const quint32 number = quint32(PropVariantToUInt64(value));
    Reader.ClearItemProp(value);
    return number;
}

// A keep entry: the item goes into the new archive as it is.
T7zBatchItem KeptItem(quint32 Index)
{
    T7zBatchItem item;
    item.Modification = ModKeep;
    item.IndexBeforeDelete = Index;
    return item;
}

// The file an archive's path stands for: a link is resolved once, so that
// the new archive replaces the file it points to and the link stays.
QString ArchiveBehindLinks(const QString &Archive)
{
    if (!platform::IsLinkPath(Archive))
        return Archive;
    const QString target = platform::CanonicalPath(Archive);
    return target.isEmpty() ? Archive : target;
}

mode_t NewArchiveMode(const QString &Target)
{
    // The new archive keeps the permissions of the one it replaces.
    struct stat status {};
    if (platform::StatPath(Target, status))
        return status.st_mode & 07777;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// A file written beside its target and put in place only when complete.
// Named is for an intermediate file that a later step reads by its name.
class TTempArchive {
public:
    explicit TTempArchive(const QString &Target, bool Named = false)
        : FTarget(ArchiveBehindLinks(Target)),
          FTemp(QFileInfo(FTarget).absolutePath(), QStringLiteral(".qm-archive-"), NewArchiveMode(FTarget), !Named)
    {
        const QString folder = QFileInfo(FTarget).absolutePath();
        if (!FTemp.IsOpen())
            throw E7zError(FileOpsText("QMArcErrNoTempFile", "Cannot create a temporary file in %1: %2")
                               .arg(folder, QString::fromLocal8Bit(std::strerror(FTemp.Error()))));
        RemoveLeftoversOfDeadWriters(folder);
        // The file object closes a descriptor of its own.
        FFile.open(::fcntl(FTemp.Handle(), F_DUPFD_CLOEXEC, 0), QIODevice::ReadWrite | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle);
    }
    TTempArchive(const TTempArchive &) = delete;
    TTempArchive &operator=(const TTempArchive &) = delete;

    QFile &File() { return FFile; }
    QString Path() const { return FTemp.ReadablePath(); }

    // On disk first, then renamed over the target in one step.
    void Commit()
    {
        errno = 0;
        if (!FFile.flush() || ::fsync(FFile.handle()) != 0)
            throw E7zError(FileOpsText("QMArcErrCannotWrite", "Cannot write %1: %2").arg(FTarget, ErrnoText(errno)));
        FFile.close();
        if (!FTemp.CommitAs(FTarget))
            throw E7zError(FileOpsText("QMArcErrCannotReplace", "Cannot replace %1: %2").arg(FTarget, ErrnoText(FTemp.Error())));
    }

private:
    static QString ErrnoText(int Error) { return QString::fromLocal8Bit(std::strerror(Error != 0 ? Error : EIO)); }

    QString FTarget;
    TArcTempFile FTemp;
    QFile FFile;
};

// An archive opened for a change: its items and an updater over it.
class TOpenedArchive {
public:
    TOpenedArchive(const QString &Archive, const TArchiveChangeHooks &Hooks, const QString &Library)
        : FArchive(Archive), FHooks(Hooks), FLibrary(Library)
    {
        FType = DetectArchiveTypeOfFile(Archive);
        const std::optional<GUID> classId = ClassIDForType(FType);
        if (!classId || !(CapsForType(FType) & PK_CAPS_MODIFY))
            throw E7zError(QMArcErrCannotChange().arg(Archive, FileOpsText("QMArcErrFormatNotWritable", "its format cannot be written")));
        SetForcedClassID(*classId);
        FReader = CreateInArchiveFor(Library);
        FReader->AssignPassword(Hooks.Password);
        FReader->OpenArchiveFile(Archive);
        const quint32 count = FReader->GetNumberOfItems();
        FEntries.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            FEntries.push_back(ReadEntry(i));
    }

    const std::vector<TArcEntry> &Entries() const { return FEntries; }
    bool HoldsOneFileOnly() const { return !(CapsForType(FType) & PK_CAPS_MULTIPLE); }

    // Writes the archive changed by List and puts it in place of the old.
    void Write(const T7zBatchList &List)
    {
        T7zOutArchive updater(FLibrary, TComPtr<IOutArchive>(FReader->QueryUpdater()));
        updater.SetPassword(FHooks.Password);
        updater.SetProgressCallback(FHooks.ProgressSender, FHooks.Progress);
        TTempArchive temporary(FArchive);
        updater.UpdateItems(temporary.File(), List);
        // The reader lets go of the old file before it is replaced.
        FReader->Close();
        temporary.Commit();
    }

    // The items that keep their place, one slot each.
    T7zBatchList KeepAll() const
    {
        T7zBatchList list;
        list.reserve(FEntries.size());
        for (quint32 i = 0; i < FEntries.size(); ++i)
            list.push_back(KeptItem(i));
        return list;
    }

private:
    TArcEntry ReadEntry(quint32 Index)
    {
        TArcEntry entry;
        entry.Path = ArchivePath(FReader->GetItemFullPath(Index));
        entry.IsFolder = FReader->ItemIsDirectory(Index);
        entry.Size = FReader->GetItemUnpackedSize(Index);
        entry.Attributes = NumberProp(*FReader, Index, kpidAttrib);
        entry.CreationTime = FileTimeProp(*FReader, Index, kpidCTime);
        entry.LastWriteTime = FileTimeProp(*FReader, Index, kpidMTime);
        if (entry.CreationTime == 0)
            entry.CreationTime = entry.LastWriteTime;
        return entry;
    }

    QString FArchive;
    const TArchiveChangeHooks &FHooks;
    QString FLibrary;
    TArchiveType FType = atUnk;
    std::unique_ptr<I7zInArchive> FReader;
    std::vector<TArcEntry> FEntries;
};

// Runs a change; library and file failures become the result's error.
template <typename Body> TArchiveChangeResult Guarded(Body &&Run)
{
    TArchiveChangeResult result;
    try {
        Run(result);
    } catch (const E7zError &error) {
        result.Written = false;
        result.Error = error.Text();
    }
    return result;
}

T7zBatchItem RenamedItem(const TArcEntry &Entry, quint32 Index, const QString &NewPath)
{
    T7zBatchItem item;
    item.SourceMode = smStream;
    item.PackedPath = NewPath;
    item.Attributes = Entry.Attributes;
    item.CreationTime = Entry.CreationTime;
    item.LastWriteTime = Entry.LastWriteTime;
    item.IsFolder = Entry.IsFolder;
    item.Size = Entry.Size;
    item.Modification = ModRename | ModKeepIndex;
    item.IndexBeforeDelete = Index;
    return item;
}

// Names inside an archive are told apart by every character, letter case
// included, as on the file systems they come from.
int FindEntry(const std::vector<TArcEntry> &Entries, const QString &Path)
{
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Path == Path)
            return int(i);
    return -1;
}

bool IsBelow(const QString &Path, const QString &Folder)
{
    return Path.size() > Folder.size() && Path.startsWith(Folder) && Path[Folder.size()] == u'/';
}

// Every path the archive holds, the folders implied by deeper paths
// included.
QSet<QString> PathsHeld(const std::vector<TArcEntry> &Entries)
{
    QSet<QString> paths;
    for (const TArcEntry &entry : Entries)
        for (QString path = entry.Path; !path.isEmpty() && !paths.contains(path); path = ParentOf(path))
            paths.insert(path);
    return paths;
}

// The walk over added entries that meet an item of the same path.
struct TCollisionWalk {
    TCollisionWalk(const TArchiveChangeHooks &Hooks, QSet<QString> Held) : Hooks(Hooks), Held(std::move(Held)) {}

    const TArchiveChangeHooks &Hooks;
    QHash<QString, int> FileIndex;
    QSet<QString> Held;
    bool AskEach = true;
    bool Overwrite = false;
    bool Cancelled = false;
    int Skipped = 0;
    QStringList ExistingFolders;

    // Answers whether the entry stays; Replace is the slot it replaces.
    bool Keep(T7zBatchItem &Item, int &Replace)
    {
        Replace = -1;
        while (!Item.IsFolder) {
            const auto found = FileIndex.constFind(Item.PackedPath);
            if (found == FileIndex.constEnd())
                return !Held.contains(Item.PackedPath) || Drop();
            if (AskEach && !Ask(Item))
                return false;
            if (Item.PackedPath != found.key())
                continue;
            if (!Overwrite)
                return Drop();
            Replace = found.value();
            return true;
        }
        if (!Held.contains(Item.PackedPath))
            return true;
        ExistingFolders.append(Item.PackedPath);
        return Drop();
    }

private:
    bool Drop()
    {
        ++Skipped;
        return false;
    }
    // False when the walk stops here.
    bool Ask(T7zBatchItem &Item)
    {
        QString newName;
        const TDlgMessModalResult answer =
            Hooks.AskExisting ? Hooks.AskExisting(Item.FileName, Item.PackedPath, newName) : dmmrNo;
        switch (answer) {
        case dmmrCancel:
            Cancelled = true;
            return false;
        case dmmrYes:
            Overwrite = true;
            break;
        case dmmrNo:
            Overwrite = false;
            break;
        case dmmrYesToAll:
            Overwrite = true;
            AskEach = false;
            break;
        case dmmrNoToAll:
            Overwrite = false;
            AskEach = false;
            break;
        case dmmrRename:
            if (!newName.isEmpty())
                Item.PackedPath = JoinArc(ParentOf(Item.PackedPath), LastSegment(ArchivePath(newName)));
            break;
        default:
            break;
        }
        return true;
    }
};

QString SizeText(quint64 Bytes)
{
    return QString::number(Bytes) + u'B';
}

std::optional<NCompressMethodID> MethodOf(quint32 Value)
{
    if (Value > quint32(NCompressMethodID::kPosix))
        return std::nullopt;
    return NCompressMethodID(Value);
}

bool IsPPMd(std::optional<NCompressMethodID> Method)
{
    return Method == NCompressMethodID::kPPMd || Method == NCompressMethodID::kPPMdZip;
}

// The entries of one source item below its own name.
void AddSource(const QString &Item, const QString &PackedPath, T7zBatchList &List, TArchiveChangeResult &Result)
{
    if (platform::IsLinkPath(Item)) {
        Result.SkippedLinks.append(Item);
    } else if (platform::IsFolderPath(Item)) {
        Result.SkippedLinks += AddFilesToCustomBatchList(Item, PackedPath, QStringLiteral("*.*"), true, List);
    } else if (platform::PathExists(Item)) {
        AddFileToCustomBatchList(Item, PackedPath, List);
    } else {
        throw E7zError(QMArcErrSourceMissing().arg(Item));
    }
}

// Writes List as the new archive FileName; a file of that name is replaced
// only when the user agrees, and only once the new one is complete.
void WriteNewArchive(T7zOutArchive &Writer, const QString &FileName, const T7zBatchList &List,
                     const TArchiveChangeHooks &Hooks)
{
    struct stat existing {};
    if (platform::StatPath(FileName, existing) &&
        !(Hooks.ConfirmReplaceArchive && Hooks.ConfirmReplaceArchive(FileName)))
        throw E7zError(FileOpsText("QMArcErrExists", "%1 already exists").arg(FileName));
    TTempArchive temporary(FileName);
    Writer.SaveListToStream(temporary.File(), List);
    temporary.Commit();
}

// The intermediate tar archives of a creation, removed when it ends.
struct TTarPrepass {
    std::vector<std::unique_ptr<TTempArchive>> Files;
};

QString WithExtension(const QString &FileName, const QString &Extension)
{
    const QString name = LastSegment(FileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > 0 ? name.left(dot) : name) + Extension;
}

// One group of sources that becomes one archive.
struct TArchiveGroup {
    QStringList Items;
    QString FileName;
};

QList<TArchiveGroup> GroupsOf(const TCompressionInfo &Info)
{
    QList<TArchiveGroup> groups;
    if (Info.OneArcByItem) {
        for (const QString &item : Info.OriginalItems)
            groups.append({{item}, foundation::ApplyNameMask(LastSegment(item), Info.DestMask)});
    } else {
        groups.append({Info.OriginalItems, foundation::ApplyNameMask(LastSegment(Info.OriginalItems.first()), Info.DestMask)});
    }
    return groups;
}

T7zBatchList BatchOf(const QStringList &Items, TArchiveChangeResult &Result)
{
    T7zBatchList batch;
    for (const QString &item : Items)
        AddSource(item, LastSegment(item), batch, Result);
    return batch;
}

} // namespace

TArchiveChangeResult CreateArchives(const TCompressionInfo &Info, const TArchiveChangeHooks &Hooks,
                                    const QString &Library)
{
    return Guarded([&](TArchiveChangeResult &result) {
        if (Info.OriginalItems.isEmpty())
            throw E7zError(QMArcErrNoItems());
        const std::optional<GUID> classId = ClassIDForType(Info.ArcFormat);
        if (!classId)
            throw E7zError(FileOpsText("QMArcErrFormatNotCreatable", "Archives of this format cannot be created"));
        const QList<TArchiveGroup> groups = GroupsOf(Info);

        // A tar first: written to temporary files beside the archives, so
        // no file of the user's is ever overwritten by the intermediate.
        std::vector<T7zBatchList> batches;
        TTarPrepass tars;
        if (Info.ArcPrecedeByTar && Info.ArcFormat != atTar) {
            T7zOutArchive tarWriter(Library, *ClassIDForType(atTar));
            tarWriter.SetProgressCallback(Hooks.ProgressSender, Hooks.Progress);
            for (const TArchiveGroup &group : groups) {
                auto tar = std::make_unique<TTempArchive>(group.FileName + QStringLiteral(".tar"), true);
                tarWriter.SaveListToStream(tar->File(), BatchOf(group.Items, result));
                tar->File().flush();
                T7zBatchList batch;
                AddFileToCustomBatchList(tar->Path(), WithExtension(group.FileName, QStringLiteral(".tar")), batch);
                batches.push_back(std::move(batch));
                tars.Files.push_back(std::move(tar));
            }
        } else {
            for (const TArchiveGroup &group : groups)
                batches.push_back(BatchOf(group.Items, result));
        }

        T7zOutArchive writer(Library, *classId);
        writer.SetProgressCallback(Hooks.ProgressSender, Hooks.Progress);
        for (const T7zProperty &property : CompressionPropertiesOf(Info))
            writer.AddProperty(property.Name, property.Value);
        if (Info.secEncrypt)
            writer.SetPassword(Info.secPassWord);
        for (qsizetype i = 0; i < groups.size(); ++i) {
            WriteNewArchive(writer, groups[i].FileName, batches[size_t(i)], Hooks);
            result.Archives.append(groups[i].FileName);
            result.Written = true;
        }
    });
}

TArchiveChangeResult RenameInArchive(const QString &Archive, const QString &OldPath, const QString &NewPath,
                                     const TArchiveChangeHooks &Hooks, const QString &Library)
{
    return Guarded([&](TArchiveChangeResult &result) {
        const QString oldPath = ArchivePath(OldPath);
        const QString newPath = ArchivePath(NewPath);
        if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
            throw E7zError(QMArcErrBadRename().arg(OldPath, NewPath, Archive));
        TOpenedArchive archive(Archive, Hooks, Library);
        const std::vector<TArcEntry> &entries = archive.Entries();

        // An existing file of the new name goes in the same update, so a
        // failure cannot lose it.
        const int existing = FindEntry(entries, newPath);
        if (existing >= 0 && entries[size_t(existing)].IsFolder)
            throw E7zError(QMOpsTrdErrCreateFileCollision().arg(newPath));
        if (existing >= 0 && !(Hooks.ConfirmOverwrite && Hooks.ConfirmOverwrite(newPath)))
            return;

        const int found = FindEntry(entries, oldPath);
        const bool folder = found < 0 || entries[size_t(found)].IsFolder;
        T7zBatchList batch;
        int renamed = 0;
        for (quint32 i = 0; i < entries.size(); ++i) {
            if (int(i) == existing)
                continue;
            const QString &path = entries[i].Path;
            if (int(i) == found || (folder && IsBelow(path, oldPath))) {
                batch.push_back(RenamedItem(entries[i], i, newPath + path.mid(oldPath.size())));
                ++renamed;
            } else {
                batch.push_back(KeptItem(i));
            }
        }
        if (renamed == 0)
            throw E7zError(QMArcErrNotInArchive().arg(OldPath, Archive));
        archive.Write(batch);
        result.Written = true;
    });
}

namespace {

TArchiveChangeResult AddEntries(const QString &Archive, bool NewFolders, const TArchiveChangeHooks &Hooks,
                                const QString &Library, const std::function<void(T7zBatchList &, TArchiveChangeResult &)> &Fill)
{
    return Guarded([&](TArchiveChangeResult &result) {
        T7zBatchList added;
        Fill(added, result);
        if (added.empty())
            throw E7zError(QMArcErrNoItems());
        TOpenedArchive archive(Archive, Hooks, Library);
        const std::vector<TArcEntry> &entries = archive.Entries();
        T7zBatchList batch = archive.KeepAll();

        TCollisionWalk walk(Hooks, PathsHeld(entries));
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].IsFolder)
                walk.FileIndex.insert(entries[i].Path, int(i));
        T7zBatchList appended;
        for (auto item = added.rbegin(); item != added.rend() && !walk.Cancelled; ++item) {
            int replace = -1;
            if (!walk.Keep(**item, replace))
                continue;
            if (replace >= 0)
                batch[size_t(replace)] = std::move(*item);
            else
                appended.push_back(std::move(*item));
        }
        if (walk.Cancelled)
            return;
        if (NewFolders && !walk.ExistingFolders.isEmpty() && walk.Skipped == int(added.size()))
            throw E7zError(QMOpsTrdConfirmDirExists() + QStringLiteral(": ") + walk.ExistingFolders.join(u", "));
        if (walk.Skipped == int(added.size()))
            return;
        std::move(appended.rbegin(), appended.rend(), std::back_inserter(batch));
        if (archive.HoldsOneFileOnly() && (NewFolders || batch.size() > 1 || (batch.size() == 1 && batch[0]->IsFolder)))
            throw E7zError(QMErrArcOnlyOneFile());
        archive.Write(batch);
        result.Written = true;
    });
}

} // namespace

TArchiveChangeResult AddToArchive(const QString &Archive, const QStringList &Sources, const QString &DestFolder,
                                  const TArchiveChangeHooks &Hooks, const QString &Library)
{
    const QString destination = ArchivePath(DestFolder);
    return AddEntries(Archive, false, Hooks, Library, [&](T7zBatchList &added, TArchiveChangeResult &result) {
        for (const QString &source : Sources)
            AddSource(source, JoinArc(destination, LastSegment(source)), added, result);
    });
}

TArchiveChangeResult CreateFoldersInArchive(const QString &Archive, const QStringList &Folders,
                                            const TArchiveChangeHooks &Hooks, const QString &Library)
{
    return AddEntries(Archive, true, Hooks, Library, [&](T7zBatchList &added, TArchiveChangeResult &) {
        for (const QString &folder : Folders)
            if (!ArchivePath(folder).isEmpty())
                CreateFolderTree(folder, ArchivePath(folder), added);
    });
}

TArchiveChangeResult DeleteFromArchive(const QString &Archive, const QStringList &ItemPaths,
                                       const TArchiveChangeHooks &Hooks, const QString &Library)
{
    return Guarded([&](TArchiveChangeResult &result) {
        if (ItemPaths.isEmpty())
            throw E7zError(QMArcErrNoItems());
        TOpenedArchive archive(Archive, Hooks, Library);
        const std::vector<TArcEntry> &entries = archive.Entries();
        std::vector<bool> doomed(entries.size(), false);
        for (const QString &itemPath : ItemPaths) {
            const QString path = ArchivePath(itemPath);
            bool any = false;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].Path == path || IsBelow(entries[i].Path, path)) {
                    doomed[i] = true;
                    any = true;
                }
            }
            if (!any)
                throw E7zError(QMArcErrNotInArchive().arg(itemPath, Archive));
        }
        T7zBatchList batch;
        for (quint32 i = 0; i < entries.size(); ++i)
            if (!doomed[i])
                batch.push_back(KeptItem(i));
        archive.Write(batch);
        result.Written = true;
    });
}

std::vector<T7zProperty> CompressionPropertiesOf(const TCompressionInfo &Info)
{
    std::vector<T7zProperty> properties;
    const bool is7z = Info.ArcFormat == at7z;
    const QString coder = is7z ? QStringLiteral("0") : QString();
    const std::optional<NCompressMethodID> method = MethodOf(Info.optComprMthd);
    if (Info.optComprLvl != CompressionOptionNotSet)
        properties.push_back({QStringLiteral("X"), Info.optComprLvl});
    if (method)
        properties.push_back({is7z ? coder : QStringLiteral("M"), CompressMethodNames(*method)});
    if (Info.optDictSize != CompressionOptionNotSet)
        properties.push_back(
            {coder + (IsPPMd(method) ? QStringLiteral("mem") : QStringLiteral("d")), SizeText(Info.optDictSize)});
    if (Info.optOrder != CompressionOptionNotSet)
        properties.push_back({coder + (IsPPMd(method) ? QStringLiteral("o") : QStringLiteral("fb")), Info.optOrder});
    if (Info.optSolidBlockSize != SolidBlockNotSet)
        properties.push_back({QStringLiteral("S"), SizeText(Info.optSolidBlockSize)});
    if (Info.optNbrThread != CompressionOptionNotSet)
        properties.push_back({QStringLiteral("MT"), Info.optNbrThread});
    if (Info.secEncrypt && !Info.secEncryptMode.isEmpty())
        properties.push_back({QStringLiteral("em"), Info.secEncryptMode});
    if (Info.secEncryptHeaderAllowed) {
        const bool on = Info.secEncrypt && Info.secEncryptHeaderNames;
        properties.push_back({QStringLiteral("HE"), on ? QStringLiteral("ON") : QStringLiteral("OFF")});
    }
    return properties;
}

} // namespace fileops
