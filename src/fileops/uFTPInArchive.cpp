/*
 * Logs in to an FTP server, lists its folders and downloads chosen items into local files. OpenFTP
 * creates the client, and the listing calls go through EnsureConnected, which probes the
 * connection and may offer to reconnect. FTPListFolder fills the client's listing from a cached
 * file or from the server, and item indexes refer to that listing until the next folder is
 * entered. ExtractItems walks the chosen indexes, descends with DownloadFolder and writes each
 * file through a TDownloadFile, which gets its final name only after its size has matched. Close
 * logs out and deletes the cached listings.
 */
#include "fileops/uFTPInArchive.h"

#include "fileops/uFileOpsTexts.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/uSettingsSecrets.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fileops {

namespace {

// Recursive downloads stop this deep: a server may present a loop.
constexpr int MaxFolderDepth = 64;

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Names the stored password after user, host and port, so "bob" on " host " at port "21" gives
// "FTP/bob@host:21". The host is trimmed here because OpenFTP trims it too: reading and storing
// must build the same name whichever comes first.
QString FTPSecretName(const TFTPSettings &Settings)
{
    return QStringLiteral("FTP/%1@%2:%3").arg(Settings.UserName, Settings.TargetHost.trimmed(), Settings.TargetPort);
}

QString ReadFTPPassword(const TFTPSettings &Settings)
{
    return foundation::ReadSettingsSecret(FTPSecretName(Settings));
}

void StoreFTPPassword(const TFTPSettings &Settings)
{
    foundation::WriteSettingsSecret(FTPSecretName(Settings), Settings.Password);
}

void TFTPLog::Append(const QString &Line)
{
    const QMutexLocker lock(&FLock);
    FLines.append(Line);
}

// Returns a copy made under the lock, so the caller can go through it while other threads append.
QStringList TFTPLog::Lines() const
{
    const QMutexLocker lock(&FLock);
    return FLines;
}

// Names a server lists need not be UTF-8: their bytes that are not become
// lone surrogates in the text and the very same bytes again on the way back.
QByteArray EncodeServerText(const QString &Text)
{
    return platform::TextToFileName(Text);
}

QString DecodeServerText(const QByteArray &Text)
{
    return platform::FileNameToText(Text);
}

// An empty path becomes "/", the root, so callers that mean "no folder" must test for emptiness
// before they call this.
QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QByteArray WithTrailingSlash(const QByteArray &Path)
{
    return Path.endsWith('/') ? Path : Path + '/';
}

// Opens a passing file beside the final path, under a random suffix, so that an existing file of
// the final name stays untouched until Commit. Returns null on failure and leaves the reason in
// errno, which LocalDestination puts into its message.
std::unique_ptr<TDownloadFile> TDownloadFile::Create(const QString &FinalPath)
{
    std::unique_ptr<TDownloadFile> made(new TDownloadFile);
    made->FFinal = FinalPath;
    for (int attempt = 0; attempt < 100 && !made->FFile; ++attempt) {
        made->FPassing = FinalPath + QStringLiteral(".qm-part-") +
                         QString::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL makes the open fail when the name is taken, so a file of somebody else is not
        // overwritten. Only that case (EEXIST) is worth another random name; a missing folder or a
        // full disk would fail the same way again.
        made->FFile = platform::OpenFileWithFlags(made->FPassing, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (!made->FFile && errno != EEXIST)
            return nullptr;
    }
    if (!made->FFile)
        return nullptr;
    return made;
}

// A file that was not committed disappears here, so an early return or an exception during a
// download leaves no partial file behind.
TDownloadFile::~TDownloadFile()
{
    Cancel();
}

// Does nothing once FFile is empty, which is the state after a successful Commit or an earlier
// Cancel; calling it twice is harmless.
void TDownloadFile::Cancel()
{
    if (!FFile)
        return;
    FFile.reset();
    platform::RemoveFilePath(FPassing);
}

// Needs a file that has been neither cancelled nor committed, since it uses FFile without a test.
// On failure the passing file is removed and Error holds the system's reason.
bool TDownloadFile::Commit(QString &Error)
{
    // Complete on the disk before it takes its name.
    const bool written = FFile->flush() && ::fsync(FFile->handle()) == 0;
    // Kept before close, which may change errno. A failed write is reported from this copy, a
    // failed rename from errno as the rename left it.
    const int reason = errno;
    FFile->close();
    if (!written || !platform::RenamePath(FPassing, FFinal)) {
        Error = QString::fromLocal8Bit(std::strerror(written ? errno : reason));
        Cancel();
        return false;
    }
    // Letting go of the file is what tells the destructor that nothing is left to remove; the
    // passing name no longer exists after the rename.
    FFile.reset();
    return true;
}

// Builds the callback that turns a server-relative name into a file below Folder. With Folder
// "/home/u", the name "sub\a.txt" creates "/home/u/sub" and opens a passing file for
// "/home/u/sub/a.txt". Failures are thrown as EFTPError, which DownloadFile records against the
// item.
T7zGetDestStreamCallBack LocalDestination(const QString &Folder)
{
    return [Folder](const QString &RelativeName, bool EmptyFolder) -> std::unique_ptr<TDownloadFile> {
        // Every segment is checked, not just the last one, because the folder names come from the
        // server as well and become part of the local path.
        const QStringList segments = RelativeName.split(u'\\');
        for (const QString &segment : segments)
            if (!IsSafeLocalName(segment))
                throw EFTPError(QStringLiteral("\"%1\" is not written to %2: \"%3\" is not a plain file name")
                                    .arg(RelativeName, Folder, segment));
        const QString local = Folder + u'/' + segments.join(u'/');
        const QString folder = EmptyFolder ? local : local.left(local.lastIndexOf(u'/'));
        if (!platform::MakeFolderPath(folder))
            throw EFTPError(QStringLiteral("Cannot create the folder %1: %2")
                                .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        // Null means there is nothing to transfer: the folder itself was the result, and
        // DownloadFile counts that as success.
        if (EmptyFolder)
            return nullptr;
        std::unique_ptr<TDownloadFile> file = TDownloadFile::Create(local);
        if (!file)
            throw EFTPError(
                QStringLiteral("Cannot create %1: %2").arg(local, QString::fromLocal8Bit(std::strerror(errno))));
        return file;
    };
}

TFTPInArchive::TFTPInArchive() : FSslConfiguration(QSslConfiguration::defaultConfiguration()) {}

TFTPInArchive::~TFTPInArchive()
{
    Close();
}

// A set callback takes the line instead of the log, not in addition to it. With neither, the line
// is dropped.
void TFTPInArchive::AddLogLine(const QString &Line)
{
    if (FFTPLogCallback)
        FFTPLogCallback(Line);
    else if (FLog)
        FLog->Append(Line);
}

void TFTPInArchive::AddStampedLine(const QString &Text)
{
    AddLogLine(Stamp() + QStringLiteral(" : ") + Text);
}

// A sent command containing PASS is logged without its argument, which keeps the password out of
// the log. Replies are logged as they came.
void TFTPInArchive::OnFTPStatus(bool Response, const QByteArray &Line)
{
    const QString text = !Response && Line.contains("PASS") ? QStringLiteral("PASS <hidden>") : DecodeServerText(Line);
    const QString direction = Response ? QStringLiteral("<") : QStringLiteral(">");
    AddLogLine(QStringLiteral("%1%2@%3 %4 : %5").arg(direction, FTPObj->UserName, FTPObj->TargetHost, Stamp(), text));
}

// Called by the client as data moves. Value is the size of the last step, while the progress
// callback gets the running total of the current file: steps of 4096 and 1000 bytes report 4096,
// then 5096. True is returned once the user has stopped, and FProcessAborted then ends the loops
// of ExtractItems and DownloadFolder too.
bool TFTPInArchive::OnDataStatus(int Reason, qint64 Value)
{
    qint64 counter = 0;
    if (Reason == FTPDataReadCount)
        counter = SizeIn += Value;
    else if (Reason == FTPDataWriteCount)
        counter = SizeOut += Value;
    else
        return FCancel;
    if ((ReportProgress(false, counter) != 0 || FCancel) && FTPObj) {
        AddLogLine(QStringLiteral(">%1@%2 %3 : ABOR").arg(FTPObj->UserName, FTPObj->TargetHost, Stamp()));
        FProcessAborted = true;
        return true;
    }
    return false;
}

// A non-zero answer from the callback means stop; without a callback the work goes on.
int TFTPInArchive::ReportProgress(bool Total, qint64 Value)
{
    return FProgressCallback ? FProgressCallback(Total, Value) : 0;
}

// Results share the channel of the byte counts and are told apart by their sign: result 0 is sent
// as -1, result 2 as -3. This holds only for results that are not negative.
void TFTPInArchive::ReportItemResult(int Result)
{
    ReportProgress(false, -1 - Result);
}

void TFTPInArchive::AddItemError(const QString &Text)
{
    FItemErrors.append(Text);
    AddStampedLine(Text);
}

// Only raises a flag, which OnDataStatus sees at the next data report. OpenFTP and ExtractItems
// lower it again when they start.
void TFTPInArchive::Cancel()
{
    FCancel = true;
}

// Without a callback the answer is dmmrNone, which callers must not take for a yes.
TDlgMessModalResult TFTPInArchive::Ask(TBtnTypes Buttons, TDlgType Kind, const QString &Text)
{
    QString renameTo;
    return FFTPConfirmActionCallback ? FFTPConfirmActionCallback(Buttons, Kind, Text, renameTo) : dmmrNone;
}

// Tries the stored password first and asks only when the user name or the password is still
// missing. False means that nobody could be asked or that the question was declined.
bool TFTPInArchive::AskForCredentials(TFTPSettings &Settings)
{
    if (Settings.Password.isEmpty() && !Settings.UserName.isEmpty())
        Settings.Password = ReadFTPPassword(Settings);
    if (!Settings.UserName.isEmpty() && !Settings.Password.isEmpty())
        return true;
    QString answer;
    if (!FPasswordCallback || !FPasswordCallback(answer))
        return false;
    // The answer is either "user", a line feed and the password, or the password alone.
    // "bob\nsecret" sets both fields; "secret" leaves the user name as it was.
    const qsizetype lineFeed = answer.indexOf(u'\n');
    if (lineFeed >= 0) {
        Settings.UserName = answer.left(lineFeed);
        Settings.Password = answer.mid(lineFeed + 1).left(260);
    } else {
        Settings.Password = answer;
    }
    return true;
}

// False means the user gave no credentials; a missing host or a failed login throws. Settings is
// changed on the way: the host is trimmed and the credentials are filled in.
bool TFTPInArchive::OpenFTP(TFTPSettings &Settings, TFTPLog *Log)
{
    FTPObj.reset();
    FCancel = false;
    Settings.TargetHost = Settings.TargetHost.trimmed();
    if (Settings.TargetHost.isEmpty())
        throw EFTPError(QStringLiteral("No server specified"));
    // Once FCredentialsSettled is set, empty fields go to the server as they are, without a
    // question.
    if (!FCredentialsSettled && (Settings.UserName.isEmpty() || Settings.Password.isEmpty()) &&
        !AskForCredentials(Settings))
        return false;

    auto client = std::make_unique<TQMFTPSend>();
    client->FtpList.Masks.prepend(AnyMonthNameMask());
    client->FtpList.CustomMonthNames = FrenchMonthNames();
    client->TargetHost = Settings.TargetHost;
    client->TargetPort = Settings.TargetPort;
    client->UserName = Settings.UserName;
    client->Password = Settings.Password;
    client->Timeout = Settings.Timeout;
    client->FullSSL = Settings.FullSSL;
    client->AutoTLS = Settings.AutoTLS;
    client->PassiveMode = Settings.PassiveMode;
    client->SslConfiguration = FSslConfiguration;
    client->AcceptedCertificates = FAcceptedCertificates;
    client->OnCertificateQuestion = FCertificateQuestion;
    client->Interrupted = FInterrupted;
    client->OnStatus = [this](bool Response, const QByteArray &Line) { OnFTPStatus(Response, Line); };
    client->OnDataStatus = [this](int Reason, qint64 Value) { return OnDataStatus(Reason, Value); };
    // The client must be in FTPObj before Login runs, because OnFTPStatus reads the user and host
    // names for its log lines from there.
    FTPObj = std::move(client);

    FLog = Log;
    AddLogLine(QStringLiteral("BEGIN QM FTP LOG:"));
    AddStampedLine(QStringLiteral("LOGIN attempt on ") + Settings.TargetHost);
    const bool loggedIn = FTPObj->Login();
    // Taken over even when the login failed, so that the next client starts with the certificates
    // accepted so far instead of asking about them again.
    FAcceptedCertificates = FTPObj->AcceptedCertificates;
    if (!loggedIn) {
        AddStampedLine(QStringLiteral("LOGIN FAILED!"));
        // The reply is read before the client is destroyed, since it is gone afterwards.
        const QString reply = FTPObj->ResultString();
        FTPObj.reset();
        throw EFTPError(reply.isEmpty() ? QStringLiteral("LOGIN FAILED") : reply);
    }
    AddStampedLine(QStringLiteral("LOGIN SUCCEEDED"));

    // Reply 500 means the server does not know SYST, and the type stays empty. FTPListFolder later
    // looks for "UNIX" in this text to decide how a total line is handled.
    FFTPType = FTPObj->FTPCommand("SYST") == 500 ? QString() : FTPObj->ResultString();
    DetectMLSD();
    FCurrentDirUTF8 = FTPObj->GetCurrentDir();
    FCurrentDir = DecodeServerText(FCurrentDirUTF8);
    // Saved only after a successful login: EnsureConnected reconnects with these settings,
    // including credentials the user typed.
    FSaveRecFTP = Settings;
    return true;
}

void TFTPInArchive::DetectMLSD()
{
    // The feature lines sit between the first and the last line of the
    // reply; servers that can list with MLSD name it on a line of its own.
    FTPObj->UseMLSDList = false;
    if (FTPObj->FTPCommand("FEAT") != 211)
        return;
    // For a reply of three lines only the middle one, index 1, is examined. A line has to be
    // exactly MLSD after trimming, in upper or lower case; a longer line that merely contains the
    // word does not count.
    const QList<QByteArray> lines = FTPObj->FullResult();
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        if (lines[i].trimmed().toUpper() == "MLSD")
            FTPObj->UseMLSDList = true;
}

bool TFTPInArchive::UsesMLSD() const
{
    return FTPObj && FTPObj->UseMLSDList;
}

QString TFTPInArchive::LastResult() const
{
    return FTPObj ? FTPObj->ResultString() : QString();
}

// Sends a NOOP to find out whether the connection still lives. If it does not, there are two
// outcomes besides reconnecting: an exception when no question can be asked, and false when the
// user declines or gives no credentials.
bool TFTPInArchive::EnsureConnected(const QByteArray &Folder)
{
    if (FTPObj && FTPObj->NoOp())
        return true;
    if (!HasQuestion()) {
        const QString reason = FTPObj ? FTPObj->LossReason() : QString();
        const QString lost = QStringLiteral("The connection to %1 has been lost").arg(FSaveRecFTP.TargetHost);
        throw EFTPConnectionLost(reason.isEmpty() ? lost : lost + QStringLiteral(": ") + reason);
    }
    if (Ask({btYes, btNo}, dtConfirmation,
            FileOpsText("QMListConfirmReconnectFTP", "The connection has been lost.\r\nTry to reconnect?")) != dmmrYes)
        return false;
    // A copy, because OpenFTP modifies the settings it gets and assigns them to FSaveRecFTP at its
    // end.
    TFTPSettings settings = FSaveRecFTP;
    if (!OpenFTP(settings, FLog))
        return false;
    FTPObj->ChangeWorkingDir(Folder.isEmpty() ? FCurrentDirUTF8 : Folder);
    return true;
}

// For paths in percent notation: "/pub/a%20b" lists "/pub/a b". The recursive download calls
// FTPListFolder with the raw bytes instead, so a percent sign in a real folder name is left alone
// there.
bool TFTPInArchive::FTPListPath(const QString &Path, QString &NewCurrentFolder)
{
    return FTPListFolder(QByteArray::fromPercentEncoding(EncodeServerText(Path)), NewCurrentFolder);
}

QList<TFTPListRec> TFTPInArchive::ListedItems() const
{
    return FTPObj ? FTPObj->FtpList.Items : QList<TFTPListRec>();
}

// An empty path lists the folder the server is in; a relative one is taken from the current
// folder, so "sub" in "/pub" becomes "/pub/sub/". Returns false when the reconnect was declined or
// the listing failed, and throws when the folder cannot be entered.
bool TFTPInArchive::FTPListFolder(const QByteArray &Path, QString &NewCurrentFolder)
{
    if (!EnsureConnected())
        return false;
    QByteArray key;
    if (!Path.isEmpty()) {
        key = Path;
        if (!key.startsWith('/'))
            key = WithTrailingSlash(FCurrentDirUTF8) + key;
        key = WithTrailingSlash(key);
    } else {
        key = WithTrailingSlash(FTPObj->GetCurrentDir());
    }
    // A cached listing counts only if the server still enters the folder. The server has to change
    // there in any case, so that its working folder agrees with FCurrentDirUTF8.
    if (LoadListingFromCache(key) && FTPObj->ChangeWorkingDir(key)) {
        FCurrentDirUTF8 = key;
        FCurrentDir = DecodeServerText(key);
        NewCurrentFolder = FCurrentDir;
        return true;
    }
    ListAfterCheck(Path.isEmpty() ? QByteArray() : key);
    if (!FTPObj->List({}, false))
        return false;
    TFTPList &list = FTPObj->FtpList;
    // LoadListingFromCache repeats these three steps, because the cache holds the raw lines; a
    // change here belongs there as well.
    list.ApplyLinkTargets();
    list.RemoveTotalLine(FFTPType.contains(QLatin1String("UNIX"), Qt::CaseInsensitive));
    list.KeepMajorityMask();
    SaveListingToCache(FCurrentDirUTF8);
    NewCurrentFolder = FCurrentDir;
    return true;
}

// The current folder is asked back from the server after the change, so it is the server's own
// spelling of the path that is kept and that names the cached listing.
void TFTPInArchive::ListAfterCheck(const QByteArray &Path)
{
    if (!Path.isEmpty() && !FTPObj->ChangeWorkingDir(Path))
        throw EFTPError(FTPObj->ResultString());
    FTPObj->FtpList.Clear();
    FCurrentDirUTF8 = WithTrailingSlash(FTPObj->GetCurrentDir());
    FCurrentDir = DecodeServerText(FCurrentDirUTF8);
}

bool TFTPInArchive::LoadListingFromCache(const QByteArray &Key)
{
    const QString key = DecodeServerText(Key);
    for (const QString &entry : std::as_const(FCachePaths)) {
        // An entry is the cache file, a bar and the folder. Everything after the first bar belongs
        // to the folder, which may therefore contain bars itself.
        const QString file = entry.section(u'|', 0, 0);
        if (entry.section(u'|', 1).left(260).compare(key, Qt::CaseInsensitive) != 0 || !QFile::exists(file))
            continue;
        QFile cache(file);
        if (!cache.open(QIODevice::ReadOnly))
            return false;
        QList<QByteArray> lines = cache.readAll().split('\n');
        for (QByteArray &line : lines)
            line = line.endsWith('\r') ? line.chopped(1) : line;
        // The file repeats its folder in the first line. If that differs from the wanted folder,
        // the file is not used and the server is asked.
        if (lines.isEmpty() || DecodeServerText(lines.takeFirst()).compare(key, Qt::CaseInsensitive) != 0)
            return false;
        lines.removeAll(QByteArray());
        TFTPList &list = FTPObj->FtpList;
        list.Clear();
        list.Lines = lines;
        // The file name carries the format: SaveListingToCache starts it with QMM for MLSD lines
        // and with QMF for others, and each needs its own parser.
        if (QFileInfo(file).fileName().startsWith(QLatin1String("QMM")))
            list.ParseMLSDLines();
        else
            list.ParseLines();
        list.ApplyLinkTargets();
        list.RemoveTotalLine(FFTPType.contains(QLatin1String("UNIX"), Qt::CaseInsensitive));
        list.KeepMajorityMask();
        return true;
    }
    return false;
}

// Failures are silent, since the listing is already in memory and the cache only saves a later
// request. A folder that already has an existing cache file keeps it.
void TFTPInArchive::SaveListingToCache(const QByteArray &Key)
{
    const QString key = DecodeServerText(Key);
    for (const QString &entry : std::as_const(FCachePaths))
        if (entry.section(u'|', 1).compare(key, Qt::CaseInsensitive) == 0 && QFile::exists(entry.section(u'|', 0, 0)))
            return;
    QString name;
    try {
        name = foundation::GetTempFileNameIn(foundation::GetAppTempFolder(),
                                             FTPObj->UseMLSDList ? QStringLiteral("QMM") : QStringLiteral("QMF"));
    } catch (const std::exception &) {
        return;
    }
    QByteArray content = Key + "\r\n";
    for (const QByteArray &line : std::as_const(FTPObj->FtpList.Lines))
        content += line + "\r\n";
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size() ||
        !file.flush()) {
        // A partly written listing would later look like a folder with fewer items, so it is
        // removed and not entered in FCachePaths.
        file.close();
        QFile::remove(name);
        return;
    }
    FCachePaths.append(name + u'|' + key);
}

void TFTPInArchive::FTPClearCache()
{
    for (const QString &entry : std::as_const(FCachePaths))
        QFile::remove(entry.section(u'|', 0, 0));
    FCachePaths.clear();
}

// Any reply from 200 to 299 counts as success, as 250 / 100 is 2. The empty path then lists
// whatever folder the server has moved to.
bool TFTPInArchive::Back(QString &NewCurrentFolder)
{
    if (!EnsureConnected())
        return false;
    return FTPObj->FTPCommand("CDUP") / 100 == 2 && FTPListPath(QString(), NewCurrentFolder);
}

// Tests a folder by entering it, then goes back so that the server's working folder matches the
// shown listing again. False can also mean that the reconnect was declined.
bool TFTPInArchive::FTPPathExists(const QString &Path)
{
    if (!EnsureConnected())
        return false;
    if (!FTPObj->ChangeWorkingDir(EncodeServerText(Path)))
        return false;
    FTPObj->ChangeWorkingDir(FCurrentDirUTF8);
    return true;
}

bool TFTPInArchive::FTPFileExists(const QString &Path, const QString &FileName)
{
    if (!EnsureConnected())
        return false;
    return ListedItemIn(EncodeServerText(Path), EncodeServerText(FileName)).has_value();
}

// Lists Folder, an empty one being the root, and compares names as bytes, so upper and lower case
// differ. The old listing and working folder are restored whether or not anything was found.
std::optional<TFTPListRec> TFTPInArchive::ListedItemIn(const QByteArray &Folder, const QByteArray &Name)
{
    // The probe must not replace the listing the item indexes refer to.
    const TFTPList shown = FTPObj->FtpList;
    std::optional<TFTPListRec> found;
    if (FTPObj->ChangeWorkingDir(Folder.isEmpty() ? QByteArray("/") : Folder) && FTPObj->List({}, false)) {
        for (const TFTPListRec &item : std::as_const(FTPObj->FtpList.Items))
            if (EncodeServerText(item.FileName) == Name)
                found = item;
    }
    FTPObj->FtpList = shown;
    FTPObj->ChangeWorkingDir(FCurrentDirUTF8);
    return found;
}

// Returns -1 for a missing item and for a folder; an empty file gives 0.
qint64 TFTPInArchive::ListedSizeOf(const QByteArray &Folder, const QByteArray &Name)
{
    const std::optional<TFTPListRec> item = ListedItemIn(Folder, Name);
    return item && !item->Directory ? item->FileSize : -1;
}

void TFTPInArchive::Close()
{
    if (FTPObj) {
        const QString user = FTPObj->UserName;
        const QString host = FTPObj->TargetHost;
        if (FTPObj->Logout())
            AddStampedLine(QStringLiteral("LOGOUT from %1@%2").arg(user, host));
        else
            AddStampedLine(QStringLiteral("LOGOUT FAILED!"));
        // Released only after Logout, because the client's status lines pass through OnFTPStatus,
        // which still needs FTPObj.
        FTPObj.reset();
    }
    FTPClearCache();
}

quint32 TFTPInArchive::GetNumberOfItems() const
{
    return FTPObj ? quint32(FTPObj->FtpList.Items.size()) : 0;
}

// Index counts within the current listing, so it must be used before another folder is listed; one
// beyond the end throws.
QVariant TFTPInArchive::GetItemProp(quint32 Index, int PropID) const
{
    if (!FTPObj || Index >= quint32(FTPObj->FtpList.Items.size()))
        throw EFTPError(QStringLiteral("There is no item %1 in the listing").arg(Index));
    return ItemProp(FCurrentDirUTF8, FTPObj->FtpList.Items[Index], PropID);
}

QVariant TFTPInArchive::ItemProp(const QByteArray &Folder, const TFTPListRec &item, int PropID)
{
    switch (PropID) {
    case fpPath:
        return QString(WithTrailingSlash(DecodeServerText(Folder)) + item.FileName);
    case fpName:
        return item.FileName;
    case fpIsFolder:
        return item.Directory;
    case fpSize:
        return quint64(item.FileSize);
    case fpAttributes:
        return quint32(item.Directory ? 16 : 128);
    case fpModified:
        return item.FileTime.toUTC();
    case fpUser:
        return item.Permission;
    default:
        throw EFTPError(QStringLiteral("An unknown attribute is queried"));
    }
}

// Downloads the items one after another and goes on past failures unless the user stops. True
// means that everything arrived: no recorded error and no abort.
bool TFTPInArchive::ExtractItems(const QList<quint32> &Items, T7zGetDestStreamCallBack Destination)
{
    struct TRequest {
        QByteArray Path;
        QString Name;
        bool Folder;
        qint64 Size;
        QDateTime Time;
    };
    // Paths, sizes and dates are copied first, because entering a folder replaces the listing and
    // the indexes would then point at other items. Indexes outside the listing are skipped.
    QList<TRequest> requests;
    for (const quint32 index : Items) {
        if (!FTPObj || index >= quint32(FTPObj->FtpList.Items.size()))
            continue;
        const TFTPListRec &item = FTPObj->FtpList.Items[index];
        requests.append({WithTrailingSlash(FCurrentDirUTF8) + EncodeServerText(item.FileName), item.FileName,
                         item.Directory, item.FileSize, item.FileTime});
    }
    FDestStreamCallBack = std::move(Destination);
    FItemErrors.clear();
    FProcessAborted = false;
    FCancel = false;
    const QByteArray origin = FCurrentDirUTF8;
    // Local names are formed relative to this folder: with "/pub/" here, "/pub/sub/a.txt" is
    // handed to the destination as "sub\a.txt".
    FOriginOfOperation = WithTrailingSlash(FCurrentDirUTF8);
    // Drops the destination on every way out, exceptions included, so a later run cannot write
    // through an old one.
    const auto clearCallbacks = qScopeGuard([this] { FDestStreamCallBack = nullptr; });

    for (qsizetype i = 0; i < requests.size() && !FProcessAborted; ++i) {
        const TRequest &request = requests[i];
        const qsizetype errorsBefore = FItemErrors.size();
        bool ok = false;
        if (!IsSafeLocalName(request.Name)) {
            AddItemError(QStringLiteral("%1: refused, the name cannot be used as a local file name")
                             .arg(DecodeServerText(request.Path)));
        } else if (request.Folder) {
            ok = DownloadFolder(request.Path, 0);
        } else if (ReportProgress(true, request.Size) != 0) {
            FProcessAborted = true;
        } else {
            ok = DownloadFile(request.Path, false, request.Size, request.Time);
        }
        if (ok || FProcessAborted)
            continue;
        // The server's last reply is added only when the failed item left no message of its own;
        // otherwise one failure would be listed twice.
        if (FItemErrors.size() == errorsBefore)
            AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(request.Path), LastResult()));
        // A "yes to all" is not reset in this method, so it also silences the question in later
        // runs of the same object.
        if (FConfirmFileMissingOrForbidden == dmmrYesToAll || !HasQuestion())
            continue;
        const bool last = i + 1 == requests.size();
        const QString text = FItemErrors.last() + QStringLiteral("\r\n") +
                             (last ? QString()
                                   : QStringLiteral("\r\n") + FileOpsText("QMListConfirmContinueFTPafterErr",
                                                                          "Do you want to continue with the remaining items"));
        const TDlgMessModalResult answer =
            Ask(last ? TBtnTypes{btOK} : TBtnTypes{btYes, btNo, btYesToAll}, dtWarning, text);
        if (answer == dmmrNo)
            FProcessAborted = true;
        else if (answer == dmmrYesToAll)
            FConfirmFileMissingOrForbidden = dmmrYesToAll;
    }
    // The folder walk has moved elsewhere; listing the first folder again makes the item indexes
    // valid for the caller.
    if (FCurrentDirUTF8 != origin && FTPObj && FTPObj->IsLoggedIn()) {
        QString shown;
        FTPListFolder(origin, shown);
    }
    return FItemErrors.isEmpty() && !FProcessAborted;
}

// Levels 0 to 64 are entered and level 65 is refused. Errors of single items are recorded and the
// rest of the folder is still tried; an abort ends the walk at once.
bool TFTPInArchive::DownloadFolder(const QByteArray &Path, int Depth)
{
    if (Depth > MaxFolderDepth) {
        AddItemError(QStringLiteral("%1: folders nested too deeply").arg(DecodeServerText(Path)));
        return false;
    }
    QString shown;
    try {
        if (!FTPListFolder(Path, shown))
            return false;
    } catch (const EFTPError &error) {
        AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(Path), error.Text()));
        return false;
    }
    // A copy, since the recursion below replaces the client's listing while this loop is running.
    const QList<TFTPListRec> items = FTPObj->FtpList.Items;
    // An empty folder has no file whose path would create it, so it is passed on by itself for the
    // destination to make.
    if (items.isEmpty())
        return DownloadFile(Path, true, 0, {});
    bool ok = true;
    for (const TFTPListRec &item : items) {
        const QByteArray child = WithTrailingSlash(Path) + EncodeServerText(item.FileName);
        if (!IsSafeLocalName(item.FileName)) {
            AddItemError(QStringLiteral("%1: refused, the name cannot be used as a local file name")
                             .arg(DecodeServerText(child)));
            ok = false;
        } else if (item.Directory && item.IsLink) {
            // A link may lead back up the tree; its target is not copied.
            AddStampedLine(QStringLiteral("%1: a link to a folder, not followed").arg(DecodeServerText(child)));
        } else if (item.Directory) {
            // The download stands before "&& ok" so that it runs even after an earlier failure;
            // the other way round, one bad item would skip all later folders.
            ok = DownloadFolder(child, Depth + 1) && ok;
            // The subfolder is now the current one, so this folder is entered again before its
            // next item.
            if (FProcessAborted || !FTPListFolder(Path, shown))
                return false;
        } else if (ReportProgress(true, item.FileSize) != 0) {
            FProcessAborted = true;
            return false;
        } else {
            ok = DownloadFile(child, false, item.FileSize, item.FileTime) && ok;
        }
        if (FProcessAborted)
            return false;
    }
    return ok;
}

// The size the server states for the file itself goes before the one in the listing. The result
// can still be negative when neither is known.
qint64 TFTPInArchive::ServerSizeOf(const QByteArray &Path, qint64 ListedSize)
{
    const qint64 size = FTPObj->FileSize(Path);
    return size >= 0 ? size : ListedSize;
}

// A negative Expected can never equal the size of a local file, so DownloadFile refuses such a
// file and gets the first text. With 900 of 1000 bytes it gets the second.
QString ShortTransferText(qint64 Transferred, qint64 Expected)
{
    if (Expected < 0)
        return QStringLiteral("the server does not tell the size of the file, so the transfer cannot be verified");
    return QStringLiteral("the transfer was cut short: %1 of %2 bytes arrived").arg(Transferred).arg(Expected);
}

// Fetches one file, or only announces an empty folder to the destination. Errors are recorded here
// and answered with false, and the order matters: transfer, size check, date, then the final name.
bool TFTPInArchive::DownloadFile(const QByteArray &Path, bool EmptyFolder, qint64 ListedSize,
                                 const QDateTime &ListedTime)
{
    QString relative = DecodeServerText(Path.startsWith(FOriginOfOperation) ? Path.mid(FOriginOfOperation.size()) : Path);
    relative.replace(u'/', u'\\');
    // OnDataStatus adds to these counters, so they start at zero for each file.
    SizeIn = 0;
    SizeOut = 0;
    if (!EnsureConnected()) {
        // A declined reconnect ends the whole run; otherwise each remaining item would ask the
        // same question again.
        FProcessAborted = true;
        return false;
    }
    std::unique_ptr<TDownloadFile> file;
    try {
        if (FDestStreamCallBack)
            file = FDestStreamCallBack(relative, EmptyFolder);
    } catch (const EFTPError &error) {
        AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(Path), error.Text()));
        return false;
    }
    // Either the destination has dealt with an empty folder or none is set; both count as done.
    if (!file)
        return true;
    FTPObj->DirectFile = true;
    if (!FTPObj->RetrieveFileStream(&file->File(), Path, false)) {
        file->Cancel();
        AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(Path), LastResult()));
        return false;
    }
    // A server may end a transfer early and still report success: only a
    // file whose size is the server's takes its name.
    const qint64 expected = ServerSizeOf(Path, ListedSize);
    const qint64 arrived = file->File().size();
    if (arrived != expected) {
        file->Cancel();
        AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(Path), ShortTransferText(arrived, expected)));
        return false;
    }
    // The file keeps the server's date: MDTM's exact one where the server
    // tells it, else the listing's.
    const QDateTime changed = FTPObj->ModificationTime(Path);
    // Set before Commit, which closes the file. If neither date is valid, the file keeps the time
    // of its download.
    if (changed.isValid() || ListedTime.isValid())
        file->File().setFileTime(changed.isValid() ? changed : ListedTime, QFileDevice::FileModificationTime);
    QString error;
    if (!file->Commit(error)) {
        AddItemError(QStringLiteral("%1: cannot write %2: %3").arg(DecodeServerText(Path), file->FinalPath(), error));
        return false;
    }
    return true;
}

} // namespace fileops
