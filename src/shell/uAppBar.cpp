/*
 * Keeps the launcher bar's ordered list of entries, loads and saves it in the settings file, and
 * starts what an entry points to. After most changes RebuildButtons announces the list at once and
 * lets a worker look at targets and icons; ApplyLooks takes the answer back only if the list still
 * matches. A launch passes through PlanEntryLaunch, which decides, StartLaunch, which starts, and
 * CarryOut, which reports, browses and raises rights on the window's thread. Workers handle QImage
 * and plain data, while QIcon and QPixmap stay with the window's thread. A null PIDL stands for a
 * separator.
 */
#include "shell/uAppBar.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "platform/FileNameCodec.h"
#include "shell/uDesktopEntries.h"
#include "shell/uElevatedStart.h"
#include "shell/uWindowCommands.h"
#include "foundation/uLanguageManager.h"
#include "platform/WorkerResult.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>

namespace shell {

QString frmAppBarSendTo = foundation::LangConst("frmAppBarSendTo");
QString frmAppBarSendToHint = foundation::LangConst("frmAppBarSendToHint");
QString frmAppBarPath = foundation::LangConst("frmAppBarPath");
QString frmAppBarParams = foundation::LangConst("frmAppBarParams");
QString frmAppBarStartDir = foundation::LangConst("frmAppBarStartDir");
QString frmAppBarRunAs = foundation::LangConst("frmAppBarRunAs");
QString QMAppBarBadCommand = foundation::LangConst("QMAppBarBadCommand");
QString QMAppBarNoCacheFolder = foundation::LangConst("QMAppBarNoCacheFolder");
QString QMAppBarNotSaved = foundation::LangConst("QMAppBarNotSaved");

namespace {

// Longest piece of PIDL text stored under one key. LoadFromIni joins pieces of whatever length, so
// the value matters only for writing.
constexpr int PIDLChunkLength = 1024;
// A personal hint's line breaks, as one line in the settings file.
const QChar HintLineBreak(0x0001);
// Only this pair is swapped for HintLineBreak on saving and put back on loading.
const QLatin1String CRLF("\r\n");

QString Key(const char *Name, int Index)
{
    return QLatin1String(Name) + QString::number(Index);
}

// Entries count from 0 and pieces from 1: the first piece of the fourth entry is "PIDL3-1".
QString ChunkKey(int Index, int Chunk)
{
    return QStringLiteral("PIDL%1-%2").arg(Index).arg(Chunk);
}

int SmallIconSize()
{
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) : 16;
}

bool IsDesktopFile(const QString &Path)
{
    return Path.endsWith(QLatin1String(".desktop"));
}

// True only for entries of type Application; a link entry fails here and is later opened as a
// document. Entry may be filled even when the result is false.
bool ReadApplicationEntry(const QString &Path, TDesktopEntry &Entry)
{
    return IsDesktopFile(Path) && ReadDesktopEntry(Path, Entry) && Entry.Type == QLatin1String("Application");
}

// The execute bit alone proves little, since some mounts set it on every file; the first bytes
// must be a script's "#!" or the ELF mark.
bool StartsLikeAProgram(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    // The literal is split because "\x7fE" would be read as one longer hex escape, E being a hex
    // digit.
    return head.startsWith("#!") || head.startsWith("\x7f" "ELF");
}

// A path that cannot be turned into a PIDL gives null instead of an exception; in NewEntryFromPath
// that becomes a separator, which AddSendToItems skips.
platform::UniqueIDList PIDLOfPath(const QString &Path)
{
    try {
        return platform::UniqueIDList(foundation::PathToPIDL(Path));
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The icon a ".directory" file of a folder names, else the folder icon.
QString FolderIcon(const QString &Folder)
{
    QFile file(QDir(Folder).filePath(QStringLiteral(".directory")));
    // At most 64 KB are read, and an "Icon=" with nothing after it is passed over. The value may
    // be a theme name or a path; IconOfSource tells them apart.
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.read(64 * 1024).split('\n'))
            if (const QByteArray trimmed = line.trimmed(); trimmed.startsWith("Icon=") && trimmed.size() > 5)
                return QString::fromUtf8(trimmed.mid(5));
    return QStringLiteral("folder");
}

// Without an icon theme, the style's own file and folder icons.
QIcon GenericIcon(bool IsFolder)
{
    const QStyle *style = QApplication::style();
    if (!style)
        return {};
    return style->standardIcon(IsFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

// A working folder that is gone is not asked for: the program starts in
// ours. The helper of raised rights is told it as it is.
void DropMissingWorkingFolders(TAppLaunch &Launch)
{
    if (Launch.Elevated)
        return;
    for (TAppCommand &command : Launch.Commands)
        if (!QFileInfo(command.WorkingFolder).isDir())
            command.WorkingFolder.clear();
}

// The folder of the icon cache that cannot be made, else an empty text.
QString MissingCacheFolder(const QString &CacheFolder)
{
    // The size is appended without a slash, so CacheFolder has to end in one. An existing folder
    // counts as made.
    for (const char *size : {"Small", "Large"})
        if (!QDir().mkpath(CacheFolder + QLatin1String(size)))
            return CacheFolder + QLatin1String(size);
    return {};
}

// Any thread; false when a file was not written.
bool WriteIconCache(const TIconCacheWrite &Write)
{
    bool written = true;
    for (const auto &[file, image] : {std::pair(Write.SmallFile, Write.Small), std::pair(Write.LargeFile, Write.Large)}) {
        QSaveFile out(file);
        // The earlier result stands last in the chain, so the large file is still tried after the
        // small one failed. Without a commit QSaveFile leaves an existing cache file as it was.
        written = out.open(QIODevice::WriteOnly) && image.save(&out, "ICO") && out.commit() && written;
    }
    return written;
}

// The parts are joined with plain spaces and nothing is quoted: this is text for messages, not a
// line for a shell.
QString QuotedCommand(const TAppCommand &Command)
{
    return (QStringList{Command.Program} + Command.Arguments).join(u' ');
}

} // namespace

// Copied field by field because the entry owns its PIDL, which needs a deep copy. A new field must
// be added here too, or it is lost in CloneEntries and in the copies for workers.
TRecAppBar TRecAppBar::Clone() const
{
    TRecAppBar copy;
    copy.PositionInBar = PositionInBar;
    copy.FullPidl = platform::ILCloneUnique(FullPidl.get());
    copy.IconFilePath = IconFilePath;
    copy.Icon = Icon;
    copy.SysIconID = SysIconID;
    copy.FileOp = FileOp;
    copy.Parameters = Parameters;
    copy.StartDir = StartDir;
    copy.ShowCmd = ShowCmd;
    copy.Path = Path;
    copy.Hint = Hint;
    copy.PersonalHint = PersonalHint;
    copy.Clickable = Clickable;
    copy.RunAs = RunAs;
    copy.IsExecutable = IsExecutable;
    return copy;
}

// The icon is dropped before the copy leaves the window's thread. The shared pointer to a constant
// lets a lambda holding it be copied, which the entry with its owned PIDL does not allow.
std::shared_ptr<const TRecAppBar> TRecAppBar::CloneForWorker() const
{
    auto copy = std::make_shared<TRecAppBar>(Clone());
    copy->Icon = QIcon();
    return copy;
}

QImage ImageOfSource(const QString &Source, int Index)
{
    QImageReader reader(Source);
    // Image 0, or a negative index, is read without a jump, since many image formats cannot jump.
    // An index past the last image gives a null image.
    if (Index > 0 && !reader.jumpToImage(Index))
        return {};
    return reader.read();
}

// An absolute path is read as an image file, other text is a name in the icon theme. It makes a
// QPixmap, so it belongs on the window's thread.
QIcon IconOfSource(const QString &Source, int Index)
{
    if (Source.isEmpty())
        return {};
    if (!QDir::isAbsolutePath(Source))
        return QIcon::fromTheme(Source);
    const QImage image = ImageOfSource(Source, Index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The first match wins: folder, desktop entry with an icon, image file, program, other existing
// file, missing path. An image with the execute bit therefore still shows itself. For ordinary
// files only the MIME type is returned, because asking the icon theme is left to IconLocationOf
// and this function also runs on workers.
TIconSource LookUpIconSource(const QString &Path)
{
    const QFileInfo info(Path);
    if (info.isDir())
        return {FolderIcon(Path), {}};
    TDesktopEntry entry;
    if (IsDesktopFile(Path) && ReadDesktopEntry(Path, entry) && !entry.Icon.isEmpty())
        return {entry.Icon, {}};
    static const QStringList imageSuffixes = {QStringLiteral("ico"), QStringLiteral("png"), QStringLiteral("svg"),
                                              QStringLiteral("xpm")};
    if (info.isFile() && imageSuffixes.contains(info.suffix().toLower()))
        return {Path, {}};
    if (info.isFile() && info.isExecutable() && StartsLikeAProgram(Path))
        return {QStringLiteral("application-x-executable"), {}};
    if (info.exists())
        return {QString(), QMimeDatabase().mimeTypeForFile(info)};
    return {QStringLiteral("application-x-executable"), {}};
}

// Without a valid type the location is final. Otherwise the specific name is preferred if the
// theme has it: a JPEG gives "image-jpeg", else "image-x-generic".
QString IconLocationOf(const TIconSource &Source)
{
    if (!Source.Type.isValid())
        return Source.Location;
    if (QIcon::hasThemeIcon(Source.Type.iconName()))
        return Source.Type.iconName();
    return Source.Type.genericIconName();
}

QString ResolveIconLocation(const QString &Path)
{
    return IconLocationOf(LookUpIconSource(Path));
}

bool IsExecutableTarget(const QString &Path)
{
    const QFileInfo info(Path);
    if (!info.isFile())
        return false;
    // A desktop entry of type Application counts even without the execute bit; other files need
    // both the bit and a program's first bytes.
    TDesktopEntry entry;
    if (ReadApplicationEntry(Path, entry))
        return true;
    return info.isExecutable() && StartsLikeAProgram(Path);
}

TAppBar::TAppBar(QObject *Parent)
    : QObject(Parent)
{
}

void TAppBar::LoadFromIni()
{
    // Clearing already announces an empty bar; the rebuild at the end announces the loaded one and
    // makes the answer of the first look stale.
    ClearAppBar(false);
    try {
        const foundation::TMemIniFile ini(IniPath);
        const QString &s = IniSection;
        // Entries are numbered without gaps: the first number that has no piece 1 ends the list,
        // so anything stored behind a gap is not read.
        for (int i = 0;; ++i) {
            QString text;
            for (int chunk = 1;; ++chunk) {
                const QString part = ini.ReadString(s, ChunkKey(i, chunk), {});
                if (part.isEmpty())
                    break;
                text += part;
            }
            if (text.isEmpty())
                break;
            // A lone "#" marks a separator. AppendAppToBar drops it if the entry before is a
            // separator too, which can happen when a damaged entry between them was left out.
            if (text == QLatin1String("#")) {
                AppendAppToBar(nullptr, false);
                continue;
            }
            TRecAppBar entry;
            try {
                entry.FullPidl.reset(foundation::StringToPIDL(platform::TextToFileName(text)));
            } catch (const std::exception &) {
                // An entry damaged by hand is left out; the others load.
                continue;
            }
            entry.IconFilePath = ini.ReadString(s, Key("IconFilePath", i), {});
            entry.SysIconID = ini.ReadInteger(s, Key("SysIconID", i), -1);
            entry.ShowCmd = ini.ReadInteger(s, Key("ShowCmd", i), 1);
            entry.FileOp = ini.ReadString(s, Key("FileOp", i), {});
            entry.Parameters = ini.ReadString(s, Key("Parameters", i), {});
            entry.Hint = ini.ReadString(s, Key("Hint", i), {});
            entry.StartDir = ini.ReadString(s, Key("StartDir", i), {});
            entry.Path = ini.ReadString(s, Key("Path", i), {});
            entry.PersonalHint = ini.ReadString(s, Key("PersonalHint", i), {}).replace(HintLineBreak, CRLF);
            entry.Clickable = ini.ReadBool(s, Key("Clickable", i), true);
            entry.RunAs = ini.ReadBool(s, Key("RunAs", i), false);
            entry.IsExecutable = ini.ReadBool(s, Key("IsExecutable", i), false);
            // An entry stored without a path gets it from its PIDL; launching, hints and the check
            // in ApplyLooks all work from Path.
            if (entry.Path.isEmpty())
                entry.Path = foundation::PIDLToParsingName(entry.FullPidl.get());
            FEntries.push_back(std::move(entry));
        }
    } catch (const foundation::EIniFileError &) {
        // An unreadable file gives the first-start bar; it is not written
        // over until the user saves.
    }
    // This also applies to a bar that was saved empty: it comes back with the items of
    // SendToFolder and a separator.
    if (FEntries.empty()) {
        AddSendToItems();
        AppendAppToBar(nullptr, false);
    }
    RebuildButtons();
}

void TAppBar::AddSendToItems()
{
    if (SendToFolder.isEmpty())
        return;
    const QDir folder(SendToFolder);
    // QDir::System lists broken links as well; NewEntryFromPath finds no target for them and
    // returns a separator, which is skipped below.
    const QFileInfoList items =
        folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo &item : items) {
        TRecAppBar entry = NewEntryFromPath(item.absoluteFilePath());
        if (entry.IsSeparator())
            continue;
        // Items other than desktop entries only take dropped files: PlanEntryLaunch starts nothing
        // for them when no files are given.
        entry.Clickable = item.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
        entry.Path = item.absoluteFilePath();
        QString name = item.fileName();
        if (!item.suffix().isEmpty())
            name.remove(u'.' + item.suffix(), Qt::CaseInsensitive);
        entry.Hint = frmAppBarSendTo + u' ' + name;
        entry.PersonalHint = frmAppBarSendToHint;
        FEntries.push_back(std::move(entry));
    }
}

bool TAppBar::SaveToIni(QString *ErrorMessage) const
{
    QString reason;
    try {
        const std::unique_ptr<foundation::TMemIniFile> ini =
            foundation::TMemIniFile::OpenForUpdate(IniPath, 5000, &reason);
        if (!ini) {
            if (ErrorMessage)
                *ErrorMessage = reason;
            return false;
        }
        const QString &s = IniSection;
        // Erased until none is left, in case the file holds the section more than once. Otherwise
        // keys of a longer earlier list, such as "PIDL5-1", would be loaded again.
        while (ini->SectionExists(s))
            ini->EraseSection(s);
        for (int i = 0; i < Count(); ++i) {
            const TRecAppBar &entry = FEntries[size_t(i)];
            if (entry.IsSeparator()) {
                ini->WriteString(s, ChunkKey(i, 1), QStringLiteral("#"));
                continue;
            }
            const QString text = QString::fromLatin1(foundation::PIDLToString(entry.FullPidl.get()));
            // Rounds up: 1024 characters make one piece, 1025 make two and 2048 still two. Taking
            // one off before the division avoids an empty last piece.
            const int pieces = int((text.size() - 1) / PIDLChunkLength) + 1;
            for (int n = 0; n < pieces; ++n)
                ini->WriteString(s, ChunkKey(i, n + 1), text.mid(n * PIDLChunkLength, PIDLChunkLength));
            ini->WriteString(s, Key("IconFilePath", i), entry.IconFilePath);
            ini->WriteInteger(s, Key("SysIconID", i), entry.SysIconID);
            ini->WriteInteger(s, Key("ShowCmd", i), entry.ShowCmd);
            ini->WriteString(s, Key("FileOp", i), entry.FileOp);
            ini->WriteString(s, Key("Parameters", i), entry.Parameters);
            ini->WriteString(s, Key("Hint", i), entry.Hint);
            ini->WriteString(s, Key("StartDir", i), entry.StartDir);
            ini->WriteString(s, Key("Path", i), entry.Path);
            ini->WriteString(s, Key("PersonalHint", i), QString(entry.PersonalHint).replace(CRLF, HintLineBreak));
            ini->WriteBool(s, Key("Clickable", i), entry.Clickable);
            ini->WriteBool(s, Key("RunAs", i), entry.RunAs);
            ini->WriteBool(s, Key("IsExecutable", i), entry.IsExecutable);
        }
        ini->UpdateFile();
        return true;
    } catch (const foundation::EIniFileError &error) {
        if (ErrorMessage)
            *ErrorMessage = QString::fromUtf8(error.what());
        return false;
    }
}

void TAppBar::AppendAppToBar(PCItemIDList FullPidl, bool UpdateButtons)
{
    // A second separator in a row is ignored; one at the start of an empty bar is accepted.
    if (!FullPidl && !FEntries.empty() && FEntries.back().IsSeparator())
        return;
    FEntries.push_back(NewEntryFromPIDL(FullPidl));
    if (UpdateButtons)
        RebuildButtons();
}

// An Index equal to Count appends, and anything outside is ignored, unlike in InsertEntry. For a
// separator only the entry to its left is checked.
void TAppBar::InsertIntoBar(PCItemIDList FullPidl, int Index)
{
    if (Index < 0 || Index > Count())
        return;
    if (!FullPidl && Index > 0 && FEntries[size_t(Index - 1)].IsSeparator())
        return;
    FEntries.insert(FEntries.begin() + Index, NewEntryFromPIDL(FullPidl));
    RebuildButtons();
}

// An Index out of range means the end of the bar. Nothing is announced, so the caller must follow
// with ShowEntries or RebuildButtons.
void TAppBar::InsertEntry(TRecAppBar Entry, int Index)
{
    if (Index < 0 || Index > Count())
        Index = Count();
    FEntries.insert(FEntries.begin() + Index, std::move(Entry));
}

// Separators are never found: a null PIDL gives false, and entries without one are passed over.
bool TAppBar::IsAlreadyInAppBar(PCItemIDList FullPidl) const
{
    return FullPidl && std::any_of(FEntries.begin(), FEntries.end(), [FullPidl](const TRecAppBar &Entry) {
               return Entry.FullPidl && platform::ILIsEqual(Entry.FullPidl.get(), FullPidl);
           });
}

// Cache names come from the icon's location and number, so all entries showing the same theme icon
// share one pair of files.
bool TAppBar::IconFilesUsedByOthers(int Index) const
{
    const QString name = IconCacheName(FEntries[size_t(Index)]);
    for (int i = 0; i < Count(); ++i)
        if (i != Index && !FEntries[size_t(i)].IsSeparator() && IconCacheName(FEntries[size_t(i)]) == name)
            return true;
    return false;
}

void TAppBar::RemoveAppFromBar(int Index, bool ClearCache)
{
    if (Index < 0 || Index >= Count())
        return;
    const TRecAppBar &entry = FEntries[size_t(Index)];
    // The cache files go only with their last user. This must happen before the erase, which ends
    // the life of the entry referred to.
    if (ClearCache && !entry.IsSeparator() && !IconFilesUsedByOthers(Index)) {
        QFile::remove(SmallIconFile(entry));
        QFile::remove(LargeIconFile(entry));
    }
    FEntries.erase(FEntries.begin() + Index);
    RebuildButtons();
}

void TAppBar::ClearAppBar(bool ClearCache)
{
    const bool updating = IsUpdating;
    // Keeps each removal from announcing the bar and starting a worker. The former value is put
    // back, so a clear inside a larger update stays silent until that update ends.
    IsUpdating = true;
    // Backwards, so that the indexes still to come stay valid.
    for (int i = Count() - 1; i >= 0; --i)
        RemoveAppFromBar(i, ClearCache);
    IsUpdating = updating;
    RebuildButtons();
}

std::vector<TRecAppBar> TAppBar::CloneEntries() const
{
    std::vector<TRecAppBar> copy;
    for (const TRecAppBar &entry : FEntries)
        copy.push_back(entry.Clone());
    return copy;
}

void TAppBar::ReplaceEntries(std::vector<TRecAppBar> Entries)
{
    FEntries = std::move(Entries);
    // Their icon sources may have changed: the images come again from the
    // cache.
    for (TRecAppBar &entry : FEntries)
        entry.Icon = QIcon();
    // The empty icons make LookAtEntries ask for images.
    RebuildButtons();
}

// A path that is empty, missing or without a PIDL yields a separator, so callers wanting a real
// entry must test IsSeparator.
TRecAppBar TAppBar::NewEntryFromPath(const QString &Path) const
{
    if (Path.isEmpty() || !QFileInfo::exists(Path))
        return NewEntryFromPIDL(nullptr);
    const platform::UniqueIDList pidl = PIDLOfPath(Path);
    return NewEntryFromPIDL(pidl.get());
}

// The part of making an entry that reads the disk. It returns an image and an icon source instead
// of a QIcon, so it can run on a worker, and EntryOfPrepared finishes the work on the window's
// thread. FullPidl must not be null; NewEntryFromPIDL handles that case itself.
TPreparedAppEntry PrepareAppEntry(PCItemIDList FullPidl)
{
    TPreparedAppEntry prepared;
    TRecAppBar &entry = prepared.Entry;
    entry.FullPidl = platform::ILCloneUnique(FullPidl);
    entry.Path = foundation::PIDLToParsingName(FullPidl);
    const QFileInfo info(entry.Path);
    TDesktopEntry desktop;
    // An application entry starts where it says, not in its own folder.
    if (ReadApplicationEntry(entry.Path, desktop)) {
        // For example "Editor - Edit text files", or only "Editor" when there is no comment.
        entry.Hint = desktop.Comment.isEmpty() ? desktop.Name : desktop.Name + QLatin1String(" - ") + desktop.Comment;
        entry.StartDir = desktop.Path;
    } else if (info.isFile()) {
        entry.StartDir = info.absolutePath();
    }
    if (entry.Hint.isEmpty())
        entry.Hint = foundation::GetPIDLDisplayName(FullPidl);
    entry.SysIconID = 0;
    entry.IsExecutable = IsExecutableTarget(entry.Path);
    prepared.IconSource = LookUpIconSource(entry.Path);
    // Only a path can be read here; a theme name is left for EntryOfPrepared.
    if (QDir::isAbsolutePath(prepared.IconSource.Location))
        prepared.Image = ImageOfSource(prepared.IconSource.Location, entry.SysIconID);
    prepared.IsFolder = info.isDir();
    return prepared;
}

TRecAppBar TAppBar::NewEntryFromPIDL(PCItemIDList FullPidl) const
{
    if (!FullPidl) {
        TRecAppBar separator;
        separator.ShowCmd = -1;
        return separator;
    }
    // Both halves run here, so the target is read on the caller's thread.
    return EntryOfPrepared(PrepareAppEntry(FullPidl));
}

// The image read beforehand comes first, then the theme, then the style's generic icon. An
// absolute path that gave no image is not read a second time.
TRecAppBar TAppBar::EntryOfPrepared(TPreparedAppEntry Prepared) const
{
    TRecAppBar entry = std::move(Prepared.Entry);
    entry.IconFilePath = IconLocationOf(Prepared.IconSource);
    QIcon icon;
    if (!Prepared.Image.isNull())
        icon = QIcon(QPixmap::fromImage(Prepared.Image));
    else if (!QDir::isAbsolutePath(entry.IconFilePath))
        icon = IconOfSource(entry.IconFilePath, entry.SysIconID);
    if (icon.isNull())
        icon = GenericIcon(Prepared.IsFolder);
    // SaveIcon also puts the icon into the entry. Without a cache folder the entry keeps an empty
    // icon, which the next LookAtEntries asks for.
    SaveIcon(entry, icon);
    return entry;
}

void TAppBar::InsertPreparedEntries(std::vector<TPreparedAppEntry> Entries, int Index)
{
    for (TPreparedAppEntry &prepared : Entries) {
        // With Index 2, three entries land at 2, 3 and 4 in their order; a negative Index stays as
        // it is and appends each in turn.
        InsertEntry(EntryOfPrepared(std::move(prepared)), Index);
        if (Index >= 0)
            ++Index;
    }
    // These entries have just been examined, so the bar is shown without another look.
    ShowEntries();
}

QString TAppBar::ComposeButtonHint(const TRecAppBar &Entry)
{
    if (Entry.IsSeparator())
        return {};
    QString hint = Entry.Hint.isEmpty() ? foundation::GetPIDLDisplayName(Entry.FullPidl.get()) : Entry.Hint;
    if (!Entry.PersonalHint.isEmpty())
        hint += CRLF + Entry.PersonalHint;
    // A name starting with "::{" denotes a shell object and not a file, so path, parameters and
    // start folder would say nothing.
    if (!Entry.Path.startsWith(QLatin1String("::{")))
        hint += CRLF + CRLF + frmAppBarPath + u' ' + Entry.Path + CRLF + frmAppBarParams + u' ' + Entry.Parameters
                + CRLF + frmAppBarStartDir + u' ' + Entry.StartDir;
    if (Entry.RunAs)
        hint += CRLF + frmAppBarRunAs;
    return hint;
}

QString TAppBar::GetAppDir(int Index) const
{
    if (Index < 0 || Index >= Count())
        return {};
    // "/usr/bin/tool" gives "/usr/bin/". For "/tool" the path is "/" already, and no second slash
    // is added.
    const QString folder = QFileInfo(FEntries[size_t(Index)].Path).path();
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The name is the MD5 of "location,number" as UTF-16 with the low byte first, whatever the
// machine's byte order: "folder,0" begins with the bytes 66 00 6F 00. Changing the text or the
// byte order would orphan the files already cached.
QString TAppBar::IconCacheName(const TRecAppBar &Entry)
{
    const QString source = Entry.IconFilePath + u',' + QString::number(Entry.SysIconID);
    QByteArray bytes;
    bytes.reserve(source.size() * 2);
    for (const QChar c : source) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString TAppBar::SmallIconFile(const TRecAppBar &Entry) const
{
    return IconCacheFolder + QLatin1String("Small/") + IconCacheName(Entry) + QLatin1String(".ico");
}

QString TAppBar::LargeIconFile(const TRecAppBar &Entry) const
{
    return IconCacheFolder + QLatin1String("Large/") + IconCacheName(Entry) + QLatin1String(".ico");
}

bool TAppBar::ExtractAndSaveIcon(TRecAppBar &Entry) const
{
    if (IconCacheFolder.isEmpty())
        return false;
    // Filled in before SaveIcon, because the cache file names are derived from it. The location
    // stays in the entry and is stored with it at the next save.
    if (Entry.IconFilePath.isEmpty())
        Entry.IconFilePath = ResolveIconLocation(Entry.Path);
    QIcon icon = IconOfSource(Entry.IconFilePath, Entry.SysIconID);
    if (icon.isNull())
        icon = GenericIcon(QFileInfo(Entry.Path).isDir());
    return SaveIcon(Entry, icon);
}

bool TAppBar::SaveIcon(TRecAppBar &Entry, const QIcon &Icon) const
{
    if (IconCacheFolder.isEmpty())
        return false;
    if (const QString missing = MissingCacheFolder(IconCacheFolder); !missing.isEmpty()) {
        foundation::ShowTaskMessage(QMAppBarNoCacheFolder.arg(missing), true);
        return false;
    }
    if (Icon.isNull())
        return false;
    // Set before writing, so the entry shows its icon even if the cache files cannot be written;
    // the result tells only about the files.
    Entry.Icon = Icon;
    return WriteIconCache(IconCacheWriteOf(Entry, Icon));
}

TIconCacheWrite TAppBar::IconCacheWriteOf(const TRecAppBar &Entry, const QIcon &Icon) const
{
    // QIcon may give a smaller pixmap than asked for but does not enlarge one, hence the scaling.
    // With a small size of 16 the files hold 16 and 32 pixels.
    const auto imageOf = [&Icon](int Pixels) {
        return Icon.pixmap(Pixels, Pixels).toImage().scaled(Pixels, Pixels, Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation);
    };
    const int small = SmallIconSize();
    return {SmallIconFile(Entry), LargeIconFile(Entry), imageOf(small), imageOf(2 * small)};
}

bool TAppBar::LoadIconFromDiskAndApply(TRecAppBar &Entry) const
{
    if (!IconCacheFolder.isEmpty()
        && (!QFile::exists(SmallIconFile(Entry)) || !QFile::exists(LargeIconFile(Entry))))
        ExtractAndSaveIcon(Entry);
    QIcon icon;
    // Tested again, since the extraction above can fail.
    if (!IconCacheFolder.isEmpty() && QFile::exists(SmallIconFile(Entry)) && QFile::exists(LargeIconFile(Entry))) {
        icon.addFile(SmallIconFile(Entry));
        icon.addFile(LargeIconFile(Entry));
    }
    // An unreadable cache file can leave an icon that is not null yet has no sizes; then the
    // stored source is tried, next the one looked up from the path, and finally the generic icon.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = IconOfSource(Entry.IconFilePath, Entry.SysIconID);
    if (icon.isNull())
        icon = IconOfSource(ResolveIconLocation(Entry.Path), 0);
    if (icon.isNull())
        icon = GenericIcon(QFileInfo(Entry.Path).isDir());
    Entry.Icon = icon;
    return !icon.isNull();
}

TAppLaunch TAppBar::PlanLaunch(int Index, const QStringList &Files, bool ForceRunAs) const
{
    if (Index < 0 || Index >= Count())
        return {};
    return PlanEntryLaunch(FEntries[size_t(Index)], Files, ForceRunAs);
}

// Decides what starting the entry means without starting anything, so it can run on a worker with
// a copy of the entry. The order of the cases counts: folders first, then desktop entries,
// programs, and everything else as a document.
TAppLaunch PlanEntryLaunch(const TRecAppBar &Entry, const QStringList &Files, bool ForceRunAs)
{
    TAppLaunch launch;
    if (Entry.IsSeparator())
        return launch;
    if (!Entry.Clickable && Files.isEmpty())
        return launch;
    const QFileInfo target(Entry.Path);
    if (target.isDir()) {
        launch.Kind = TAppLaunch::lkBrowse;
        // A link to a folder is browsed at its real place. If that has no PIDL, BrowseTo stays
        // null and CarryOut does nothing.
        launch.BrowseTo = target.isSymLink() ? PIDLOfPath(target.canonicalFilePath())
                                             : platform::ILCloneUnique(Entry.FullPidl.get());
        return launch;
    }
    launch.Elevated = Entry.RunAs || ForceRunAs;
    QStringList extra;
    if (!Entry.Parameters.trimmed().isEmpty() && !SplitDesktopArguments(Entry.Parameters, extra)) {
        launch.Kind = TAppLaunch::lkError;
        launch.Error = QMAppBarBadCommand.arg(Entry.Path, QStringLiteral("its parameters have an unclosed quote."));
        return launch;
    }
    TDesktopEntry desktop;
    if (ReadApplicationEntry(Entry.Path, desktop)) {
        QString reason;
        // One entry can give several command lines, for example one per file when its Exec takes a
        // single file.
        const std::optional<QList<QStringList>> commands = DesktopCommandLines(desktop.Exec, extra, Files, &reason);
        // No value means the Exec text was rejected, with the cause in reason; an empty list means
        // there was no command in it.
        if (!commands || commands->isEmpty()) {
            if (commands)
                reason = QStringLiteral("it has no command (Exec).");
            else
                reason = QStringLiteral("its command (Exec) cannot be used: %1.").arg(reason);
            launch.Kind = TAppLaunch::lkError;
            launch.Error = QMAppBarBadCommand.arg(Entry.Path, reason);
            return launch;
        }
        // The entry's own start folder wins over the one in the desktop file.
        const QString folder = Entry.StartDir.isEmpty() ? desktop.Path : Entry.StartDir;
        for (QStringList command : *commands) {
            // A command "top -d 1" becomes the terminal program followed by "-e top -d 1".
            if (desktop.Terminal)
                command = QStringList{TerminalProgram, QStringLiteral("-e")} + command;
            // Braces are evaluated from left to right, so the program is taken off the list before
            // the remainder is copied as its arguments.
            launch.Commands.append({command.takeFirst(), command, folder});
        }
        launch.Kind = TAppLaunch::lkPrograms;
        DropMissingWorkingFolders(launch);
        return launch;
    }
    if (IsExecutableTarget(Entry.Path)) {
        launch.Kind = TAppLaunch::lkPrograms;
        // The entry's parameters come before the files.
        launch.Commands.append({Entry.Path, extra + Files, Entry.StartDir});
        DropMissingWorkingFolders(launch);
        return launch;
    }
    launch.Kind = TAppLaunch::lkDocument;
    // A document is opened by its handler, which is not started with raised rights; parameters and
    // files play no part here.
    launch.Elevated = false;
    launch.Document = Entry.Path;
    return launch;
}

void StartLaunch(TAppLaunch &Launch, bool CanBrowse)
{
    // With nobody to browse in the window, the folder is opened like a document. This has to
    // precede the document case below, which then handles it.
    if (Launch.Kind == TAppLaunch::lkBrowse && !CanBrowse && Launch.BrowseTo) {
        Launch.Kind = TAppLaunch::lkDocument;
        Launch.Document = foundation::PIDLToParsingName(Launch.BrowseTo.get());
    }
    if (Launch.Kind == TAppLaunch::lkDocument) {
        Launch.Opened = foundation::LaunchFile(Launch.Document, QStringList());
        return;
    }
    if (Launch.Kind != TAppLaunch::lkPrograms)
        return;
    for (qsizetype i = 0; i < Launch.Commands.size(); ++i) {
        TAppCommand &command = Launch.Commands[i];
        // Commands with raised rights are only looked up here; CarryOut starts them, because their
        // helper is watched from the window's thread.
        if (Launch.Elevated) {
            if (!command.Program.contains(u'/'))
                command.Program = QStandardPaths::findExecutable(command.Program);
            if (command.Program.isEmpty()) {
                Launch.Error = QMAppBarBadCommand.arg(QuotedCommand(command),
                                                      QStringLiteral("the program was not found."));
                // If the second of three commands is missing, the first is kept: CarryOut still
                // starts it and then shows the error.
                Launch.Commands.resize(i);
                return;
            }
            continue;
        }
        Launch.StartCode = foundation::StartProgramDetached(command.Program, command.Arguments, command.WorkingFolder);
        // The first failure ends the row; CarryOut reports it from StartCode and NotStarted.
        if (Launch.StartCode != foundation::ShellExecuteSucceeded) {
            Launch.NotStarted = command.Program;
            return;
        }
    }
}

void TAppBar::ExecuteApp(int Index, bool ForceRunAs)
{
    if (Index < 0 || Index >= Count()) {
        CarryOut({});
        return;
    }
    // The click keeps its own copy, so removing or editing the entry while it waits changes
    // nothing about this launch.
    FPendingLaunches.push_back({FEntries[size_t(Index)].CloneForWorker(), ForceRunAs});
    StartNextLaunch();
}

// One launch at a time, so that programs start in the order of the clicks
// even when one entry lies on a slow mount.
void TAppBar::StartNextLaunch()
{
    if (FLaunching || FPendingLaunches.empty())
        return;
    TPendingLaunch next = std::move(FPendingLaunches.front());
    FPendingLaunches.pop_front();
    FLaunching = true;
    platform::RunOwnedWork<TAppLaunch>(
        *this,
        [next, canBrowse = bool(OnFolderToBrowse)] {
            TAppLaunch launch = PlanEntryLaunch(*next.Entry, {}, next.ForceRunAs);
            StartLaunch(launch, canBrowse);
            return launch;
        },
        [this](TAppLaunch &Launch) {
            // The next click is sent off before the result is carried out, since a message there
            // can stay open for long.
            FLaunching = false;
            StartNextLaunch();
            CarryOut(std::move(Launch));
        });
}

// For files dropped on a folder it starts nothing and returns the folder, so that the caller
// handles the files; in other cases it returns null. Unlike ExecuteApp it plans and starts on the
// caller's thread, outside the queue.
platform::UniqueIDList TAppBar::ExecuteAppWithParams(int Index, const QStringList &Files)
{
    TAppLaunch launch = PlanLaunch(Index, Files);
    if (launch.Kind == TAppLaunch::lkBrowse)
        return std::move(launch.BrowseTo);
    StartLaunch(launch, bool(OnFolderToBrowse));
    CarryOut(std::move(launch));
    return nullptr;
}

void TAppBar::CarryOut(TAppLaunch Launch)
{
    switch (Launch.Kind) {
    case TAppLaunch::lkBeep: QApplication::beep(); return;
    case TAppLaunch::lkError: foundation::ShowErrorMessage(Owner, Launch.Error); return;
    case TAppLaunch::lkBrowse:
        if (OnFolderToBrowse && Launch.BrowseTo)
            OnFolderToBrowse(Launch.BrowseTo.get(), Launch.Preselect.get());
        return;
    case TAppLaunch::lkDocument: foundation::ReportLaunch(Owner, Launch.Document, Launch.Opened); return;
    case TAppLaunch::lkPrograms: break;
    }
    if (Launch.StartCode != foundation::ShellExecuteSucceeded) {
        foundation::ShowShellExecuteError(Owner, Launch.StartCode, Launch.NotStarted);
        return;
    }
    // The helper of raised rights is a local program whose answer is
    // watched from this thread; the programs were found on the worker. A
    // refusal's message may run the event loop.
    const QPointer<TAppBar> self(this);
    for (const TAppCommand &command : std::as_const(Launch.Commands)) {
        // Programs without raised rights were started in StartLaunch, so the loop ends at once for
        // them. It also ends if the bar was destroyed while a message was open.
        if (!Launch.Elevated || !self)
            break;
        // The helper starts programs in a clean state: "env -C" gives
        // the working folder back.
        QStringList arguments;
        if (!command.WorkingFolder.isEmpty())
            arguments << QStringLiteral("-C") << command.WorkingFolder;
        arguments << command.Program << command.Arguments;
        // A refusal also drops the remaining commands, so the user is not asked for each.
        if (!StartElevated(Owner, QStringLiteral("/usr/bin/env"), arguments, command.Program))
            return;
    }
    // The error comes from a command whose program was not found. The pointer is tested first
    // because Owner is a member of the bar.
    if (self && !Launch.Error.isEmpty())
        foundation::ShowErrorMessage(Owner, Launch.Error);
}

// The worker's half of finding an icon, with ApplyIcon as the other. Both cached sizes must be
// readable to be used; otherwise the stored location is tried, or a looked-up one when none is
// stored. A theme name yields no image here and is resolved by ApplyIcon.
TEntryLooks LookAtEntry(const TRecAppBar &Entry, bool WantsIcon, const QString &Small, const QString &Large)
{
    TEntryLooks looks;
    looks.IsExecutable = IsExecutableTarget(Entry.Path);
    looks.WantsIcon = WantsIcon;
    if (!WantsIcon)
        return looks;
    if (!Small.isEmpty()) {
        looks.Small = ImageOfSource(Small, 0);
        looks.Large = ImageOfSource(Large, 0);
    }
    if (!looks.Small.isNull() && !looks.Large.isNull())
        return looks;
    if (Entry.IconFilePath.isEmpty())
        looks.Source = LookUpIconSource(Entry.Path);
    const QString location = Entry.IconFilePath.isEmpty() ? looks.Source.Location : Entry.IconFilePath;
    if (QDir::isAbsolutePath(location))
        looks.SourceImage = ImageOfSource(location, Entry.SysIconID);
    looks.IsFolder = QFileInfo(Entry.Path).isDir();
    return looks;
}

void TAppBar::RebuildButtons()
{
    if (IsUpdating)
        return;
    // Shown first, so the bar appears without waiting for targets on slow mounts.
    ShowEntries();
    LookAtEntries();
}

void TAppBar::LookAtEntries()
{
    // Each look raises the number, so the answers of earlier ones no longer fit and are dropped.
    const quint64 generation = ++FGeneration;
    struct TLook {
        std::shared_ptr<const TRecAppBar> Entry;
        bool WantsIcon = false;
        QString Small;
        QString Large;
    };
    std::vector<TLook> asked;
    QStringList paths;
    for (const TRecAppBar &entry : FEntries) {
        const bool cached = !IconCacheFolder.isEmpty();
        asked.push_back({entry.CloneForWorker(), entry.Icon.isNull(), cached ? SmallIconFile(entry) : QString(),
                         cached ? LargeIconFile(entry) : QString()});
        // Kept to recognise in ApplyLooks an entry that was exchanged while the worker ran.
        paths << entry.Path;
    }
    platform::RunOwnedWork<std::vector<TEntryLooks>>(
        *this,
        [asked] {
            std::vector<TEntryLooks> looks;
            for (const TLook &look : asked)
                looks.push_back(look.Entry->IsSeparator()
                                    ? TEntryLooks()
                                    : LookAtEntry(*look.Entry, look.WantsIcon, look.Small, look.Large));
            return looks;
        },
        [this, generation, paths](std::vector<TEntryLooks> &Looks) { ApplyLooks(generation, paths, Looks); });
}

void TAppBar::ApplyLooks(quint64 Generation, const QStringList &Paths, std::vector<TEntryLooks> &Looks)
{
    // Answers are matched by position, so they are dropped as a whole if a newer look was asked
    // for, an update is going on, or the number of entries differs.
    if (Generation != FGeneration || IsUpdating || Looks.size() != FEntries.size())
        return;
    bool changed = false;
    std::vector<size_t> uncached;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        TRecAppBar &entry = FEntries[i];
        if (entry.IsSeparator() || entry.Path != Paths[qsizetype(i)])
            continue;
        entry.IsExecutable = Looks[i].IsExecutable;
        // Raised rights apply to programs only; the flag is cleared once the target turns out not
        // to be one.
        if (!entry.IsExecutable && entry.RunAs) {
            entry.RunAs = false;
            changed = true;
        }
        // The icon may have been set while the worker ran; that one is kept.
        if (Looks[i].WantsIcon && entry.Icon.isNull()) {
            if (!ApplyIcon(entry, Looks[i]))
                uncached.push_back(i);
            changed = true;
        }
    }
    if (changed)
        ShowEntries();
    CacheIcons(uncached);
}

// True when the icon came from the cache, false when it was made from its source and still has to
// be cached.
bool TAppBar::ApplyIcon(TRecAppBar &Entry, const TEntryLooks &Looks) const
{
    if (!Looks.Small.isNull() && !Looks.Large.isNull()) {
        Entry.Icon.addPixmap(QPixmap::fromImage(Looks.Small));
        Entry.Icon.addPixmap(QPixmap::fromImage(Looks.Large));
        return true;
    }
    // Set before CacheIcons runs, which builds the file names from it.
    if (Entry.IconFilePath.isEmpty())
        Entry.IconFilePath = IconLocationOf(Looks.Source);
    if (!Looks.SourceImage.isNull())
        Entry.Icon = QIcon(QPixmap::fromImage(Looks.SourceImage));
    else if (!QDir::isAbsolutePath(Entry.IconFilePath))
        Entry.Icon = IconOfSource(Entry.IconFilePath, Entry.SysIconID);
    if (Entry.Icon.isNull())
        Entry.Icon = GenericIcon(Looks.IsFolder);
    return false;
}

// The images are made here (an icon is the window's), the files written on
// a worker.
void TAppBar::CacheIcons(const std::vector<size_t> &Indexes)
{
    if (IconCacheFolder.isEmpty() || Indexes.empty())
        return;
    std::vector<TIconCacheWrite> writes;
    for (const size_t index : Indexes)
        writes.push_back(IconCacheWriteOf(FEntries[index], FEntries[index].Icon));
    platform::RunOwnedWork<QString>(
        *this,
        [folder = IconCacheFolder, writes] {
            const QString missing = MissingCacheFolder(folder);
            // Without the folders nothing is written, and the message is left to the window's
            // thread. A file that fails to be written is not reported: the next look misses it and
            // goes to the source again.
            if (missing.isEmpty())
                for (const TIconCacheWrite &write : writes)
                    WriteIconCache(write);
            return missing;
        },
        [](QString &Missing) {
            if (!Missing.isEmpty())
                foundation::ShowTaskMessage(QMAppBarNoCacheFolder.arg(Missing), true);
        });
}

void TAppBar::ShowEntries()
{
    // Code that sets IsUpdating has to call RebuildButtons after clearing it, as changes made
    // meanwhile are not announced.
    if (IsUpdating)
        return;
    // Positions are renumbered before the signal, so its receivers find them equal to the list
    // indexes.
    for (int i = 0; i < Count(); ++i)
        FEntries[size_t(i)].PositionInBar = i;
    Q_EMIT Changed();
}

} // namespace shell
