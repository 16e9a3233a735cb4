/*
 * Shows the folders of an FTP server in a panel and carries out downloads, uploads, renames,
 * deletions and new folders on it. Browsing goes through FSession, which answers by callback,
 * while FArchive serves the calls that wait for the server. Both ways end in ReadListing, which
 * rebuilds the item list. For an operation MakeWorkerHandler builds a second handler, which
 * RunWorker gives to a thread; there the Thread methods log in through ConnectOnWorker before they
 * touch the server. FAlive and FListingRequest tell late callbacks that the handler is gone or
 * their request outdated.
 */
#include "fileops/uFTPNonWinFS.h"

#include "fileops/frmGetPassWord.h"
#include "fileops/uFileOpsTexts.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uFileTimeTexts.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/frmLVControler.h"
#include "platform/FindData.h"
#include "platform/RawFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>

namespace fileops {

QString QMListConfirmReconnectFTP =
    FileOpsText("QMListConfirmReconnectFTP", "The connection has been lost.\r\nTry to reconnect?");
QString QMListErrListing = FileOpsText("QMListErrListing", "A problem occured while listing content");
QString QMOpsTrdDownload = FileOpsText("QMOpsTrdDownload", "Download");
QString QMOpsTrdUpload = FileOpsText("QMOpsTrdUpload", "Upload");
QString QMOpsTrdErrViewLog =
    FileOpsText("QMOpsTrdErrViewLog", "An error occured. You can check the log by pressing 'View log'");
QString QMFTPCertificateUntrusted =
    FileOpsText("QMFTPCertificateUntrusted", "The certificate of %1 is not trusted");
QString QMFTPCertificateDetails =
    FileOpsText("QMFTPCertificateDetails", "Subject: %1\r\nIssuer: %2\r\nSHA-256 fingerprint: %3\r\nProblems: "
                                          "%4\r\n\r\nTrust this certificate for this connection?");

namespace {

const QString PluginName = QStringLiteral("QM-FTP");
const QString ReconnectIdentifier = QStringLiteral("List_FTPConfirmReconnect");
// The capability word of a container whose kind the archive engine does
// not know: it can be read, written, changed and searched.
constexpr int FTPCaps = 79;
constexpr quint32 DirectoryAttribute = 0x10;

// The root keeps its slash, as an empty path would name no folder; "/a/b/" becomes "/a/b".
QString WithoutTrailingSlash(QString Path)
{
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}

QString NameOf(const QString &FullPath)
{
    return WithoutTrailingSlash(FullPath).section(u'/', -1);
}

// Sets Item, a new record, as the entry Listed of Folder.
PFSItem SetListedItem(PFSItem Item, const QByteArray &Folder, const TFTPListRec &Listed)
{
    const auto property = [&](int Id) { return TFTPInArchive::ItemProp(Folder, Listed, Id); };
    Item->LVSize = -10;
    // The path is stored without its closing slash. The thread methods strip the slash from the
    // paths of their own listing too, so that both sides compare equal.
    Item->SetFullPath(WithoutTrailingSlash(property(fpPath).toString()));
    Item->DisplayName = property(fpName).toString();
    Item->TextsToSet().LVAttrs = property(fpUser).toString();
    Item->FileData.dwFileAttributes = property(fpAttributes).toUInt();
    Item->IsLink = Item->DisplayName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) ||
                   Item->Texts().LVAttrs.startsWith(u'l', Qt::CaseInsensitive);
    Item->IsFolder = Item->FileData.dwFileAttributes & DirectoryAttribute;
    if (Item->IsFolder)
        Item->LVSize = -1;
    Item->ExtrasToSet().UnpSize = Item->ExtrasToSet().PackSize = property(fpSize).toLongLong();
    const QDateTime time = property(fpModified).toDateTime();
    Item->ExtrasToSet().FileTime = time.isValid() ? platform::FileTimeFromDateTime(time) : 0;
    Item->IsFileSystem = true;
    return Item;
}

// The question about a server certificate that does not verify, on the GUI
// thread; trusting is never the default.
bool TrustedByTheUser(const QString &Host, const QSslCertificate &Certificate, const QList<QSslError> &Errors)
{
    foundation::TTaskDialog question;
    question.MainInstruction = QMFTPCertificateUntrusted.arg(Host);
    question.Content = CertificateDetailsText(Certificate, Errors);
    return question.Execute(foundation::cbYes | foundation::cbNo, foundation::mrNo, {}, foundation::tdiWarning,
                            foundation::tfiNone, 0, 0, FileOpsMainWindow()) == foundation::mrYes;
}

// The parent of a remote folder ("/a/b/" gives "/a/"); the root stays.
QByteArray ParentFolder(QByteArray Folder)
{
    while (Folder.size() > 1 && Folder.endsWith('/'))
        Folder.chop(1);
    // For "/a" the only slash is at 0 and the result is the root; a text without any slash gives
    // -1 and ends there too.
    const qsizetype slash = Folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : Folder.left(slash + 1);
}

// A download destination that asks before it replaces a local file.
T7zGetDestStreamCallBack AskingDestination(TTrdNonFS &Thread, const QString &Folder)
{
    // The returned function holds Thread by reference, so it must not be used once that thread
    // object is gone. It gives a stream to write to, or null when the entry is to be left alone.
    // YesToAll and NoToAll are stored in Thread, so later files are settled without a question.
    const T7zGetDestStreamCallBack write = LocalDestination(Folder);
    return [&Thread, write, Folder](const QString &RelativeName, bool EmptyFolder) -> std::unique_ptr<TDownloadFile> {
        const QString local = Folder + u'/' + QString(RelativeName).replace(u'\\', u'/');
        // A question is due only where a local file would be replaced and no earlier answer or
        // setting has decided the matter. An empty folder replaces nothing, so it passes straight
        // to write.
        const bool asks = !EmptyFolder && !Thread.DoOverwrite && Thread.ActOnExistingDestination != aqSilent &&
                          platform::PathExists(local);
        if (asks) {
            switch (Thread.DisplayMessage(msgExistingDestination, local, Folder)) {
            case dmmrYes: break;
            case dmmrYesToAll: Thread.DoOverwrite = true; break;
            case dmmrNoToAll: Thread.ActOnExistingDestination = aqSilent; return nullptr;
            // Cancel ends the whole operation, while the default case, such as a plain No, leaves
            // out this one file.
            case dmmrCancel: Thread.TerminateThread(); return nullptr;
            default: return nullptr;
            }
        }
        // Here aqSilent with DoOverwrite off means that existing files are skipped, which is how a
        // NoToAll reaches the files after it. RunWorker sets aqSilent and DoOverwrite together
        // when no confirmation is wanted, and existing files are then replaced.
        if (Thread.ActOnExistingDestination == aqSilent && !Thread.DoOverwrite && platform::PathExists(local) &&
            !EmptyFolder)
            return nullptr;
        return write(RelativeName, EmptyFolder);
    };
}

QString FingerprintText(const QSslCertificate &Certificate)
{
    // Upper-case hex pairs parted by colons, as in "AB:0F", so that the user can compare them by
    // eye with a fingerprint from elsewhere.
    return QString::fromLatin1(Certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

} // namespace

QString CertificateDetailsText(const QSslCertificate &Certificate, const QList<QSslError> &Errors)
{
    QStringList problems;
    for (const QSslError &error : Errors)
        problems.append(error.errorString());
    // All four texts go into one arg call, which fills the places in a single pass. Chained calls
    // would also replace a "%2" that came in with the subject of the certificate.
    return QMFTPCertificateDetails.arg(Certificate.subjectDisplayName(), Certificate.issuerDisplayName(),
                                       FingerprintText(Certificate), problems.join(QStringLiteral("; ")));
}

QString CertificateQuestionText(const QString &Host, const QSslCertificate &Certificate,
                                const QList<QSslError> &Errors)
{
    // Heading and details are joined, because the worker's message takes one text, while the
    // dialog in TrustedByTheUser shows them apart.
    return QMFTPCertificateUntrusted.arg(Host) + QStringLiteral("\r\n\r\n") +
           CertificateDetailsText(Certificate, Errors);
}

TFTPNonWinFS::TFTPNonWinFS()
{
    FDelimiter = QStringLiteral("/");
    FNonWinFSType = panels::nwtFTP;
    FCanRename = true;
}

// FAlive goes false before anything is closed. Callbacks of the session and of workers hold their
// own share of the flag, so they can still read it and keep away from this object.
TFTPNonWinFS::~TFTPNonWinFS()
{
    *FAlive = false;
    CloseNonWinFS();
    OutArchive = nullptr;
}

QString TFTPNonWinFS::ConnectionDisplayName(const panels::TFTPSettings &Settings)
{
    // Implicit TLS is FTPS too: any other scheme would name a protocol the
    // address bar refuses.
    const bool secure = Settings.AutoTLS || Settings.FullSSL;
    QString name = secure ? QStringLiteral("ftps://") : QStringLiteral("ftp://");
    // An anonymous login is what an address without a user gives: its name
    // stays without one, so that the address typed again finds it.
    if (!Settings.UserName.isEmpty() && Settings.UserName != u"anonymous")
        name += Settings.UserName + u'@';
    const QString host = Settings.TargetHost.trimmed();
    name += host.contains(u':') ? u'[' + host + u']' : host;
    // Two servers on one host are two connections: a port other than the
    // usual one is part of the name.
    const QString port = Settings.TargetPort.trimmed();
    // The usual port depends on the kind of TLS: a FullSSL connection on port 21 is named with
    // ":21", one on 990 without a port. A host "::1" on port 2121 reads "[::1]:2121".
    const QString usual = Settings.FullSSL ? QStringLiteral("990") : QStringLiteral("21");
    if (!port.isEmpty() && port != usual)
        name += u':' + port;
    return name;
}

bool TFTPNonWinFS::OpenNonWinFSFTP(panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet)
{
    // OutArchive points at the object FArchive owns, which Open is about to replace, so it is
    // cleared first.
    OutArchive = nullptr;
    return Open(std::make_unique<TFTPInArchive>(), recFTP, std::move(Log), Quiet);
}

bool TFTPNonWinFS::OpenNonWinFSFTPForUpdate(panels::TFTPSettings &recFTP, TFTPLogSink Log, bool Quiet)
{
    auto writer = std::make_unique<TFTPOutArchive>();
    // The address is taken before the move. From then on FArchive owns the writer and OutArchive
    // just points at it, so it is set only once Open has succeeded.
    TFTPOutArchive *kept = writer.get();
    const bool opened = Open(std::move(writer), recFTP, std::move(Log), Quiet);
    OutArchive = opened ? kept : nullptr;
    return opened;
}

// Logs in and lists the first folder, waiting for the server. With Quiet on, as workers use it, a
// failed login throws ENonWinFSError; with Quiet off an FTP error is shown to the user and false
// comes back. In both cases the archive is dropped.
bool TFTPNonWinFS::Open(std::unique_ptr<TFTPInArchive> Archive, panels::TFTPSettings &recFTP, TFTPLogSink Log,
                        bool Quiet)
{
    FLongNonFSPath = FShortNonFSPath = CurrentFileDealingWith = ConnectionDisplayName(recFTP);
    FArchive = std::move(Archive);
    if (SslConfiguration)
        FArchive->SetSslConfiguration(*SslConfiguration);
    // The archive gets a copy, because Log is moved into FLog just below.
    FArchive->SetFTPLogCallback(Log);
    FNonFSCaps = FTPCaps;
    FLog = std::move(Log);
    FLastRecFTP = recFTP;
    FQuiet = Quiet;
    const std::shared_ptr<bool> alive = FAlive;
    // The accepted certificates, the question and the settled mark go in before OpenFTP, since the
    // login that needs them happens inside that call.
    FArchive->SetAcceptedCertificates(FAcceptedCertificates);
    FArchive->SetCertificateQuestion(FWorkerCertificateQuestion);
    // A worker logs in with the credentials its creator settled.
    FArchive->SetCredentialsSettled();
    try {
        const bool loggedIn = FArchive->OpenFTP(recFTP, nullptr);
        // The handler may have been deleted while the login ran. alive is a local share of the
        // flag, so it can be read even then, and no member may be touched before this test.
        if (!*alive)
            return false;
        // Taken over before the result is looked at, so that a certificate accepted during a login
        // that then failed is kept in this handler.
        FAcceptedCertificates = FArchive->AcceptedCertificates();
        if (!loggedIn) {
            FArchive.reset();
            if (Quiet)
                throw ENonWinFSError(QStringLiteral("LOGIN FAILED"));
            return false;
        }
        FLastRecFTP = recFTP;
        // A worker starts in the folder its creator showed. Without such a folder the listing
        // begins where the server placed the login.
        SetPath(FWorkerFolder.isEmpty() ? FArchive->FTPCurrentDir() : FWorkerFolder);
    } catch (const EFTPError &error) {
        FArchive.reset();
        if (Quiet)
            throw ENonWinFSError(QString::fromUtf8(error.what()));
        foundation::ShowErrorMessage(FileOpsMainWindow(), QString::fromUtf8(error.what()));
        return false;
    }
    FLongNonFSPath = FShortNonFSPath = CurrentFileDealingWith = ConnectionDisplayName(FLastRecFTP);
    FPluginName = PluginName;
    return true;
}

// Tries the settings as given, then what ReadFTPPassword finds, and asks the user last. False
// means that the dialog was given up, or that it or the handler went away while it was open;
// Settings are then unchanged.
bool TFTPNonWinFS::SettleCredentials(panels::TFTPSettings &Settings)
{
    if (Settings.Password.isEmpty() && !Settings.UserName.isEmpty())
        Settings.Password = ReadFTPPassword(Settings);
    if (!Settings.UserName.isEmpty() && !Settings.Password.isEmpty())
        return true;
    // Prefilled with the user of the address; the dialog lives under the
    // main window, which may outlive this handler.
    const std::shared_ptr<bool> alive = FAlive;
    const QPointer<TformGetPassword> dialog = new TformGetPassword(FileOpsMainWindow());
    // The guard deletes through the QPointer, which is null if the main window has already deleted
    // the dialog as its child, so it is not freed twice.
    const auto free = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->ArcPathName = ConnectionDisplayName(Settings);
    dialog->ShowUserField = true;
    dialog->TntEdTypeUserName->setText(Settings.UserName);
    if (!ExecutePasswordDialog(*dialog) || !dialog || !*alive)
        return false;
    Settings.UserName = dialog->TntEdTypeUserName->text();
    Settings.Password = dialog->TntEdTypePwd->text().left(260);
    return true;
}

// Sets all that the panel shows for the connection before the server answers, then leaves the
// login to OpenSession. An earlier connection is closed first, which also makes its pending
// answers outdated.
void TFTPNonWinFS::StartBrowsing(const panels::TFTPSettings &Settings, const QByteArray &Folder, TFTPLogSink Log,
                                 TBrowseDone Done)
{
    CloseNonWinFS();
    FLastRecFTP = Settings;
    FLog = Log;
    FNonFSCaps = FTPCaps;
    FLongNonFSPath = FShortNonFSPath = CurrentFileDealingWith = ConnectionDisplayName(Settings);
    FPluginName = PluginName;
    // Shown while the server has not answered yet.
    FPath = WithTrailingSlash(Folder.isEmpty() ? QStringLiteral("/") : DecodeServerText(Folder));
    FSession.reset(new TFTPSession(std::move(Log), SslConfiguration));
    OpenSession(Folder, std::move(Done));
}

void TFTPNonWinFS::OpenSession(const QByteArray &Folder, TBrowseDone Done)
{
    // Each request takes a new number and its callback remembers it. An answer whose number is no
    // longer the latest is dropped, so a slow listing cannot replace a newer one.
    const quint64 request = ++FListingRequest;
    FSession->Open(FLastRecFTP, FAcceptedCertificates, Folder,
                   [this, alive = FAlive, request, Folder, Done](const TFTPBrowseResult &Result) {
                       if (!*alive || request != FListingRequest)
                           return;
                       if (Result.Outcome == TFTPBrowseResult::brUntrustedCertificate) {
                           const bool trusted =
                               TrustedByTheUser(FLastRecFTP.TargetHost, Result.Certificate, Result.CertificateErrors);
                           // The question waited for the user, and the handler may have been
                           // deleted before the answer came.
                           if (!*alive)
                               return;
                           if (trusted) {
                               // The digest joins the accepted list and the same folder is opened
                               // again under a new request, this time with the certificate already
                               // accepted. Done is passed along and is not called for the first
                               // attempt.
                               FAcceptedCertificates.append(CertificateDigest(Result.Certificate));
                               OpenSession(Folder, Done);
                               return;
                           }
                       }
                       // A certificate the user refused arrives here too and is reported like a
                       // failed login.
                       if (Result.Outcome != TFTPBrowseResult::brListed) {
                           Done(false, Result.Error.isEmpty() ? QStringLiteral("LOGIN FAILED") : Result.Error,
                                false);
                           return;
                       }
                       // Settings and certificates of the login that worked are kept, because
                       // MakeWorkerHandler passes them on to the workers.
                       FLastRecFTP = Result.Settings;
                       FAcceptedCertificates = Result.AcceptedCertificates;
                       TakeListing(Result);
                       Done(true, QString(), false);
                   });
}

// Lists Folder over the open session and answers through Done. The last argument of Done is true
// when there is no session, or when the connection was lost and not opened again; an error of the
// listing itself gives false.
void TFTPNonWinFS::StartListing(const QByteArray &Folder, TBrowseDone Done)
{
    if (!FSession) {
        Done(false, QMListErrListing, true);
        return;
    }
    const quint64 request = ++FListingRequest;
    FSession->List(Folder, [this, alive = FAlive, request, Folder, Done](const TFTPBrowseResult &Result) {
        if (!*alive || request != FListingRequest)
            return;
        if (Result.Outcome == TFTPBrowseResult::brConnectionLost) {
            // ReconnectAfterLoss is also false when the handler died during its question, and Done
            // is then not called.
            if (!ReconnectAfterLoss()) {
                if (*alive)
                    Done(false, Result.Error, true);
                return;
            }
            // A new login need not start in the folder shown, so ".." is worked out from FPath:
            // with "/a/b/" on show, "/a/" is opened.
            OpenSession(Folder == ".." ? ParentFolder(WithTrailingSlash(EncodeServerText(FPath))) : Folder, Done);
            return;
        }
        if (Result.Outcome != TFTPBrowseResult::brListed) {
            Done(false, Result.Error.isEmpty() ? QMListErrListing : Result.Error, false);
            return;
        }
        TakeListing(Result);
        Done(true, QString(), false);
    });
}

// The operations that change the server call this before their worker starts, so that a listing
// read earlier is not served again afterwards. Session and archive are cleared separately, as each
// keeps its own.
void TFTPNonWinFS::ClearListingCache()
{
    if (FSession)
        FSession->ClearCache();
    if (FArchive)
        FArchive->FTPClearCache();
}

void TFTPNonWinFS::TakeListing(const TFTPBrowseResult &Result)
{
    // The panel shows this handler's records: it lets go of them first.
    if (BeforeListingChanges)
        BeforeListingChanges();
    // FListed stays as the copy that FolderIsSubfolderOfThisPath searches. FCurrentDir has to be
    // set before ReadListing, which derives FPath from it.
    FListedFolder = Result.FolderBytes;
    FListed = Result.Items;
    FCurrentDir = DecodeServerText(FListedFolder);
    ReadListing(FListedFolder, FListed);
}

bool TFTPNonWinFS::ReconnectAfterLoss()
{
    // A worker asks through its progress window, never here.
    if (FQuiet)
        return false;
    const std::shared_ptr<bool> alive = FAlive;
    const int answer = foundation::MessageDlgRemember(ReconnectIdentifier, QMListConfirmReconnectFTP,
                                                      panels::QMMsgRememberChoice,
                                                      foundation::cbYes | foundation::cbNo, foundation::tdiQuestion);
    // The flag is read first: if the handler went away during the question, the answer counts as a
    // no.
    return *alive && answer == foundation::mrYes;
}

// Enters a folder on the waiting connection. FCurrentDir changes only when that worked, so after a
// refusal it still names the former folder.
bool TFTPNonWinFS::Navigate(const QString &Path)
{
    if (!FArchive)
        return false;
    QString current;
    const bool entered = Path == u".." ? FArchive->Back(current) : FArchive->FTPListPath(Path, current);
    if (entered)
        FCurrentDir = current;
    return entered;
}

// Enters a folder, lists it and reports failure by throwing ENonWinFSError, so there is no result
// to test. It needs FArchive and therefore throws in a handler that browses through a session
// alone.
void TFTPNonWinFS::SetPath(const QString &Value)
{
    if (!FArchive)
        throw ENonWinFSError(QMListErrListing);
    // ".." stays as it is, because Navigate knows it by exact comparison and then goes back. It
    // also skips the existence test, which is meant for real paths.
    const QString path = Value == u".." ? Value : AddRootDelimiter(Value);
    if (path != u".." && !FArchive->FTPPathExists(path))
        throw ENonWinFSError(FArchive->LastResult().isEmpty() ? QMListErrListing : FArchive->LastResult());
    if (!Navigate(path)) {
        FLastErrorMsg = QMListErrListing;
        throw ENonWinFSError(FLastErrorMsg);
    }
    ReadListing(FArchive->FTPCurrentDirBytes(), FArchive->ListedItems());
}

// Rebuilds the item list from one listing; FCurrentDir must already name that folder. An entry
// that throws is left out and the rest are still shown, and only then is the error raised, so the
// panel is complete apart from the bad entries when a caller catches it.
void TFTPNonWinFS::ReadListing(const QByteArray &Folder, const QList<TFTPListRec> &Items)
{
    ClearItemLists();
    bool unreadable = false;
    for (const TFTPListRec &listed : Items) {
        try {
            AddArcItem(SetListedItem(NewArcItem(), Folder, listed));
        } catch (const std::exception &) {
            unreadable = true;
        }
    }
    FPath = WithTrailingSlash(FCurrentDir);
    ShowEveryItem();
    if (unreadable) {
        FLastErrorMsg = QMListErrListing;
        throw ENonWinFSError(FLastErrorMsg);
    }
    FLastErrorMsg.clear();
}

void TFTPNonWinFS::CloseNonWinFS()
{
    CloseBrowsing(QString());
}

// Ends both kinds of connection. Raising FListingRequest makes answers still on their way
// outdated. LastLine is handed to the session as it closes, or goes straight to FLog when there is
// no session.
void TFTPNonWinFS::CloseBrowsing(const QString &LastLine)
{
    if (FArchive)
        FArchive->Close();
    FArchive.reset();
    OutArchive = nullptr;
    ++FListingRequest;
    if (FSession) {
        FSession->Close(LastLine);
        FSession.reset();
    } else if (!LastLine.isEmpty() && FLog) {
        FLog(LastLine);
    }
}

void TFTPNonWinFS::GetHeaders(THeaderCol &HeaderCol)
{
    HeaderCol = {
        {panels::QMListColName, Qt::AlignLeft, 120},  {panels::QMListColSize, Qt::AlignRight, 50},
        {panels::QMListColType, Qt::AlignLeft, 120},  {QMListColDate(), Qt::AlignRight, 50},
        {panels::QMListColAttrs, Qt::AlignLeft, 120},
    };
}

// The numbers follow the column order of GetHeaders (name, size, type, date, attributes), so a
// column moved there must be moved here too.
QString TFTPNonWinFS::GetItemText(PFSItem Item, int ColumnIndex)
{
    switch (ColumnIndex) {
    case 0: return Item->DisplayName;
    case 1: return Item->IsFolder ? QString() : ConvertSizeToString(double(Item->Extras().UnpSize), FSizeDisp);
    case 2: return foundation::GetFileTypeName(QFileInfo(Item->FullPath()).suffix(), Item->FileData.dwFileAttributes);
    case 3: {
        // The date helper takes a FindData, so one is made that carries nothing but the write
        // time.
        platform::FindData times;
        times.ftLastWriteTime = Item->Extras().FileTime;
        return foundation::FindDataWriteTimeText(times);
    }
    case 4: return Item->Texts().LVAttrs;
    default: return {};
    }
}

// A missing connection and an error both count as "not there", so that callers get a plain answer
// and no exception.
bool TFTPNonWinFS::ProbeFolder(const QString &Path) const
{
    try {
        return FArchive && FArchive->FTPPathExists(Path);
    } catch (const std::exception &) {
        return false;
    }
}

bool TFTPNonWinFS::FolderIsSubfolderOfThisPath(const QString &RelativePath) const
{
    // While browsing the listing shown answers: the window does not wait
    // on the server for a typed name.
    if (FSession) {
        // A typed "docs/" is looked up as "docs". The comparison keeps letter case, so "Docs" is
        // another folder.
        const QString name = RemoveEndPathDelim(RelativePath);
        return std::any_of(FListed.cbegin(), FListed.cend(),
                           [&](const TFTPListRec &Item) { return Item.Directory && Item.FileName == name; });
    }
    return ProbeFolder(WithTrailingSlash(FCurrentDir) + RemoveEndPathDelim(RelativePath));
}

bool TFTPNonWinFS::FolderIsSubfolderOfThisArc(const QString &) const
{
    // Absolute remote paths are told apart by the list model's address
    // tests, never by a probe here.
    return false;
}

bool TFTPNonWinFS::EnumerateSubFolders(const QString &RootPath, bool OnlyFolder, bool Sorted, bool,
                                       QStringList &ItemList) const
{
    // The connection has one current folder: listing another one enters it
    // and then the shown folder again.
    auto *self = const_cast<TFTPNonWinFS *>(this);
    // A copy is needed, because SetPath changes FPath and the way back wants the old value.
    const QString shown = FPath;
    ItemList.clear();
    // While browsing only the folder shown is known without asking the
    // server, which the window never waits for.
    if (FSession) {
        // Both sides end in a slash here, so "/pub" and "/pub/" mean the same folder. Any other
        // folder gives false and an empty list.
        if (WithTrailingSlash(RootPath) != FPath)
            return false;
        for (const TArcEntry &entry : AllEntries())
            if (!OnlyFolder || entry.IsFolder)
                ItemList.append(entry.Path);
        if (Sorted)
            ItemList.sort(Qt::CaseInsensitive);
        return true;
    }
    try {
        self->SetPath(RootPath);
        for (const TArcEntry &entry : AllEntries())
            if (!OnlyFolder || entry.IsFolder)
                ItemList.append(entry.Path);
        // Listing RootPath has replaced the items of this handler; entering the former folder
        // again brings its own items back.
        self->SetPath(shown);
    } catch (const std::exception &) {
        return false;
    }
    if (Sorted)
        ItemList.sort(Qt::CaseInsensitive);
    return true;
}

bool TFTPNonWinFS::HasSubFolder(const QString &) const
{
    // Answered without asking the server, so a folder may turn out to have no subfolders once it
    // is listed.
    return true;
}

// ---- Operation entry points (GUI thread) ----

std::unique_ptr<TFTPNonWinFS> TFTPNonWinFS::MakeWorkerHandler() const
{
    // The worker's handler gets settings but no connection: it logs in by itself, so a transfer
    // does not occupy the session used for browsing. The accepted certificates go along to spare
    // the user a second question, and FPath becomes the folder in which Open starts.
    auto worker = std::make_unique<TFTPNonWinFS>();
    worker->FLastRecFTP = FLastRecFTP;
    worker->FLog = FLog;
    worker->SslConfiguration = SslConfiguration;
    worker->FAcceptedCertificates = FAcceptedCertificates;
    worker->Password = Password;
    worker->FWorkerFolder = FPath;
    worker->FSizeDisp = FSizeDisp;
    worker->CurrentFileDealingWith = CurrentFileDealingWith;
    return worker;
}

void TFTPNonWinFS::RunWorker(std::unique_ptr<TFTPNonWinFS> Handler, TThreadOperation Operation, const QString &Title,
                             const QStringList &Sources, const QString &Destination, QAction *ActionToEnd,
                             bool NoConfirmCollision, std::optional<QString> ChangeFocus,
                             std::function<void(bool Failed)> WhenEnded)
{
    // The thread object takes over the handler. All its fields are set before start, because from
    // then on the worker reads them on its own thread.
    auto *worker = new TTrdNonFS;
    worker->NonWinFSObject = std::move(Handler);
    worker->Operation = Operation;
    worker->sOperation = Title;
    worker->aSrcFullPath = Sources;
    worker->aContainerPath = CurrentFileDealingWith;
    worker->adstFullPath = Destination;
    worker->aNonFSRootDir = FPath;
    worker->ActionToPerformAtTerminate = ActionToEnd;
    // Without confirmation the two values together mean "replace and do not ask". Otherwise
    // aqConfirmAll asks for each file until an answer such as YesToAll changes one of them.
    worker->ActOnExistingDestination = NoConfirmCollision ? aqSilent : aqConfirmAll;
    worker->DoOverwrite = NoConfirmCollision;
    // Counted before the start, so the operation shows as running from the first moment. The
    // closing function holds a share of the counter and can lower it even without the handler.
    ++*FRunningThreads;
    // Fetched before the start, because the result is read after the end, when the worker object
    // may already be freed.
    const PNonFSCompletion done = worker->Completion();
    // Told on the GUI thread (the worker frees itself, and this handler may
    // be gone by then); counted down only once a change was reported, so
    // the panel never looks idle between the end and its new listing.
    QObject::connect(
        worker, &QThread::finished, QCoreApplication::instance(),
        [this, alive = FAlive, count = FRunningThreads, done, ChangeFocus, WhenEnded] {
            if (*alive) {
                FLastOperationFailed = done->LastOperOnError;
                // No value in ChangeFocus means that the listing need not change, as after a
                // download. An empty text is still a value: the change is reported, but without a
                // name to focus.
                if (ChangeFocus && OnChangeEnds)
                    OnChangeEnds(*ChangeFocus);
            }
            // Called even when the handler is gone, so the function passed in must not count on
            // it.
            if (WhenEnded)
                WhenEnded(!done->EndedWell());
            --*count;
        },
        Qt::QueuedConnection);
    worker->start();
}

// True says that the worker was started, not that the files arrived; the outcome is known later,
// in FLastOperationFailed.
bool TFTPNonWinFS::GetFiles(const QStringList &srcFullPaths, const QString &, const QString &dstFullPath,
                            const QString &, const QString &, QAction *ActionToEnd, bool, bool NoConfirmCollision)
{
    DownloadThen(srcFullPaths, dstFullPath, ActionToEnd, NoConfirmCollision, {});
    return true;
}

void TFTPNonWinFS::DownloadThen(const QStringList &RemotePaths, const QString &Destination, QAction *ActionToEnd,
                                bool NoConfirmCollision, std::function<void(bool Failed)> WhenEnded)
{
    RunWorker(MakeWorkerHandler(), opExtract, QMOpsTrdDownload, RemotePaths, Destination, ActionToEnd,
              NoConfirmCollision, std::nullopt, std::move(WhenEnded));
}

bool TFTPNonWinFS::PutFiles(const QStringList &srcFullPaths, const QString &, const QString &dstFullPath,
                            const QString &, QAction *ActionToEnd, bool)
{
    return UploadFiles(srcFullPaths, dstFullPath, ActionToEnd, false);
}

// Starts an upload into RemoteFolder, or into the folder shown if that is empty. Move is set on
// the worker's handler, since ThreadAddItems runs there and reads FMoveSources from it.
bool TFTPNonWinFS::UploadFiles(const QStringList &LocalPaths, const QString &RemoteFolder, QAction *ActionToEnd,
                               bool Move, std::function<void(bool Failed)> WhenEnded)
{
    ClearListingCache();
    std::unique_ptr<TFTPNonWinFS> worker = MakeWorkerHandler();
    worker->FMoveSources = Move;
    RunWorker(std::move(worker), opAddToExisting, QMOpsTrdUpload, LocalPaths,
              RemoteFolder.isEmpty() ? FPath : RemoteFolder, ActionToEnd, false, QString(), std::move(WhenEnded));
    return true;
}

// The name to focus is trimmed here because ThreadRenameItem trims the new name as well; otherwise
// a typed blank would make the panel look for an entry that does not exist.
bool TFTPNonWinFS::RenameItem(PFSItem Item, const QString &NewFullPath, QAction *ActionToEnd, bool)
{
    if (!Item)
        return false;
    ClearListingCache();
    RunWorker(MakeWorkerHandler(), opRenameItems, QMOpsTrdRename, {Item->FullPath()}, NewFullPath, ActionToEnd, false,
              NewFullPath.trimmed());
    return true;
}

bool TFTPNonWinFS::DeleteItems(const QList<PFSItem> &srcArcItem, const QString &, QAction *, bool)
{
    DeleteItemsThen(srcArcItem, {});
    return true;
}

void TFTPNonWinFS::DeleteItemsThen(const QList<PFSItem> &Items, std::function<void(bool Failed)> WhenEnded)
{
    QStringList paths;
    // The entry that leads to the parent folder can be part of a selection. It is dropped here, so
    // that it is not deleted along with the rest.
    for (const PFSItem item : Items)
        if (item && !item->IsUpDir)
            paths.append(item->FullPath());
    ClearListingCache();
    RunWorker(MakeWorkerHandler(), opDeleteItems, QMOpsTrdKill, paths, QString(), nullptr, false, QString(),
              std::move(WhenEnded));
}

// The folder is listed again when it ends.
bool TFTPNonWinFS::CreateDir(const QString &NewDirName, QAction *ActionToEnd, bool)
{
    // Of a nested name just the first part appears in the folder shown, so "a/b/c" puts the focus
    // on "a".
    ClearListingCache();
    RunWorker(MakeWorkerHandler(), opCreateDir, QMOpsTrdCreateDir, {NewDirName}, FPath, ActionToEnd, false,
              NewDirName.section(u'/', 0, 0));
    return true;
}

// ---- Thread bodies (worker thread, on the worker's own handler) ----

void TFTPNonWinFS::ConnectOnWorker(TTrdNonFS &Thread, bool ForUpdate)
{
    // Asked only when the server shows a certificate other than the one
    // accepted for the panel's connection.
    FWorkerCertificateQuestion = [&Thread](const QString &Host, const QSslCertificate &Certificate,
                                           const QList<QSslError> &Errors) {
        // The question goes through the worker's thread object, and any answer but Yes refuses the
        // certificate.
        return Thread.DisplayMessageDirect({btYes, btNo}, dtWarning, CertificateQuestionText(Host, Certificate, Errors),
                                           QString()) == dmmrYes;
    };
    // A copy, because opening takes the settings by writable reference. Quiet is on, so a failed
    // login throws and the results need no test.
    panels::TFTPSettings settings = FLastRecFTP;
    if (ForUpdate)
        OpenNonWinFSFTPForUpdate(settings, FLog, true);
    else
        OpenNonWinFSFTP(settings, FLog, true);
    // The callbacks come after the login, because the archive that holds them is created by Open.
    HandOverCallbacks(Thread);
}

void TFTPNonWinFS::HandOverCallbacks(TTrdNonFS &Thread)
{
    FArchive->SetFTPConfirmActionCallback(
        [&Thread](TBtnTypes Buttons, TDlgType Kind, const QString &Text, QString &RenameTo) {
            return Thread.DisplayMessageDirect(Buttons, Kind, Text, RenameTo);
        });
    // One function serves three reports. Total set: Value is the size of the next file. Otherwise
    // a value from 0 up is the bytes done so far, and a negative one says the file is finished.
    // For a file of 1000 bytes, (true, 1000), (false, 400) and (false, -1) end with NbFilesDone up
    // by 1 and VolTotalDone up by 1000. The result is 1 once the user has cancelled.
    FArchive->AssignProgressCallback([&Thread](bool Total, qint64 Value) {
        if (Total) {
            Thread.CurFileVolToHandle = Value;
            Thread.CurFileVolDone = 0;
        } else if (Value >= 0) {
            Thread.CurFileVolDone = Value;
        } else {
            ++Thread.NbFilesDone;
            Thread.VolTotalDone += Thread.CurFileVolToHandle;
            Thread.CurFileVolToHandle = Thread.CurFileVolDone = 0;
        }
        Thread.UpdateProgress();
        return Thread.CheckPauseAndCancel() ? 1 : 0;
    });
}

// Ends a failed operation in one of two ways. After a cancel, or without item errors to show, the
// thread is just marked as failed; otherwise the errors become the log and an exception carries
// the message. Since it can return normally, callers do nothing more after it.
void TFTPNonWinFS::FailWithLog(TTrdNonFS &Thread)
{
    if (Thread.IsCancelled() || FArchive->ItemErrors().isEmpty()) {
        Thread.MarkLastOperationFailed();
        return;
    }
    Thread.dmLog = FArchive->ItemErrors().join(QStringLiteral("\r\n"));
    throw ENonWinFSError(QMOpsTrdErrViewLog);
}

// OutArchive is null unless the connection was opened for update, so the exception stops a
// changing operation on a connection that can only read.
TFTPOutArchive &TFTPNonWinFS::Writer()
{
    if (!OutArchive)
        throw ENonWinFSError(ArcErrorCodeToText(E_NOT_SUPPORTED));
    return *OutArchive;
}

void TFTPNonWinFS::ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &,
                                  const QString &DstFullPath, const QString &)
{
    if (SrcFullPaths.isEmpty())
        throw ENonWinFSError(ArcErrorCodeToText(E_NO_FILES));
    // Connecting also lists the folder the panel showed. The indexes gathered below belong to that
    // listing, so no other folder may be entered before ExtractItems has used them.
    ConnectOnWorker(Thread, false);
    QList<quint32> indexes;
    for (quint32 i = 0; i < FArchive->GetNumberOfItems(); ++i)
        if (SrcFullPaths.contains(WithoutTrailingSlash(FArchive->GetItemProp(i, fpPath).toString())))
            indexes.append(i);
    // Chosen files that have vanished from the server are passed over; it is an error only if none
    // is left.
    if (indexes.isEmpty())
        throw ENonWinFSError(QMErrItemNotFound());
    Thread.NbFilesToHandle = indexes.size();
    Thread.CurFilenameFrom = CurrentFileDealingWith + FPath;
    Thread.CurFilenameTo = DstFullPath;
    if (!FArchive->ExtractItems(indexes, AskingDestination(Thread, WithoutTrailingSlash(DstFullPath))))
        FailWithLog(Thread);
}

void TFTPNonWinFS::ThreadAddItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths, bool CreateDir)
{
    if (SrcFullPaths.isEmpty())
        throw ENonWinFSError(ArcErrorCodeToText(E_NO_FILES));
    ConnectOnWorker(Thread, true);
    // Open has already listed FPath, so entering a folder is needed only for another destination.
    // The names put in the batch below are relative to the folder entered here.
    if (!Thread.adstFullPath.isEmpty() && Thread.adstFullPath != FPath)
        SetPath(Thread.adstFullPath);
    TFTPBatchList batch;
    for (const QString &source : SrcFullPaths) {
        if (CreateDir) {
            // FPath ends in a slash: "/pub/" and "new" give "/pub/new". A name already listed is
            // reported and passed over, and the other names still go on.
            const QString target = FPath + WithoutTrailingSlash(source);
            const bool exists = std::any_of(AllEntries().begin(), AllEntries().end(),
                                            [&](const TArcEntry &entry) { return entry.Path == target; });
            if (exists) {
                Thread.dmAnyMessage = QMOpsTrdConfirmDirExists() + QStringLiteral("\r\n") + source;
                Thread.DisplayMessage(msgSimpleMessageOK, source, FPath);
                continue;
            }
            TFTPOutArchive::CreateFolderTree(source, batch);
            continue;
        }
        const QFileInfo local(source);
        // A link to a folder is not walked but added as a single entry. For a real folder the
        // folder itself goes into the batch first and its contents after it.
        if (local.isDir() && !local.isSymLink()) {
            TFTPOutArchive::CreateFolderTree(local.fileName(), batch, source);
            TFTPOutArchive::AddFilesToCustomBatchList(source, local.fileName(), QStringLiteral("*"), true, batch);
        } else {
            TFTPOutArchive::AddFileToCustomBatchList(source, local.fileName(), batch);
        }
    }
    // An empty batch is no error: every folder asked for may already exist.
    if (batch.isEmpty() || Thread.IsCancelled())
        return;
    Thread.NbFilesToHandle = batch.size();
    Thread.NbFilesDone = 0;
    Thread.VolTotalToDo = TFTPOutArchive::VolumeFileInBatchCust(batch);
    Thread.VolTotalDone = 0;
    Thread.CurFilenameFrom = QFileInfo(SrcFullPaths.last()).path();
    Thread.CurFilenameTo = CurrentFileDealingWith + FPath;
    Writer().SetMoveSources(FMoveSources);
    // The result is held back until the cache is cleared, because an upload that failed may still
    // have changed part of the folder.
    const bool added = Writer().AddItems(batch);
    Writer().FTPClearCache();
    if (!added)
        FailWithLog(Thread);
}

void TFTPNonWinFS::ThreadRenameItem(TTrdNonFS &Thread, const QString &ItemPath, const QString &NewFullPath)
{
    // Only the last part of ItemPath is compared: "/pub/a.txt" renamed to "a.txt" changes nothing.
    // That case is marked as failed before any connection is made.
    const QString newName = NewFullPath.trimmed();
    // Names that differ only in letter case are different names on the
    // server: only the very same name is no rename.
    if (ItemPath.isEmpty() || newName.isEmpty() || NameOf(ItemPath) == newName) {
        Thread.MarkLastOperationFailed();
        return;
    }
    ConnectOnWorker(Thread, true);
    // Looks for an entry that already bears the new name. A folder in the way ends the rename with
    // an error; a file may be replaced, but only after a Yes.
    for (TArcEntry &entry : AllEntries()) {
        const PFSItem item = RecordOf(entry);
        if (item->DisplayName != newName)
            continue;
        if (item->IsFolder)
            throw ENonWinFSError(QMOpsTrdErrCreateFileCollision().arg(newName));
        Thread.dmAnyMessage = newName;
        if (Thread.DisplayMessage(msgExistingDestination, newName, FPath) != dmmrYes) {
            Thread.MarkLastOperationFailed();
            return;
        }
    }
    // The batch has one slot for each listed entry, so that it shares its index with the archive.
    // Just the slot of the renamed entry is filled: PackedPath with the new bare name, FileName
    // with the full old path.
    TFTPBatchList batch(FArchive->GetNumberOfItems());
    bool found = false;
    for (quint32 i = 0; i < FArchive->GetNumberOfItems(); ++i) {
        if (WithoutTrailingSlash(FArchive->GetItemProp(i, fpPath).toString()) != ItemPath)
            continue;
        batch[i].PackedPath = newName;
        batch[i].FileName = ItemPath;
        batch[i].IsFolder = FArchive->GetItemProp(i, fpIsFolder).toBool();
        batch[i].Size = FArchive->GetItemProp(i, fpSize).toLongLong();
        batch[i].Modification = FTPModRename;
        found = true;
    }
    // The entry can have disappeared between the panel's listing and the worker's own.
    if (!found)
        throw ENonWinFSError(ItemPath + u'\n' + QMErrItemNotFound());
    Thread.NbFilesToHandle = 1;
    Thread.CurFilenameFrom = ItemPath;
    Thread.CurFilenameTo = newName;
    if (!Writer().RenameItem(batch))
        FailWithLog(Thread);
}

void TFTPNonWinFS::ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths)
{
    if (SrcFullPaths.isEmpty())
        throw ENonWinFSError(ArcErrorCodeToText(E_NO_FILES));
    ConnectOnWorker(Thread, true);
    TFTPBatchList batch;
    qint64 chosen = 0;
    // The batch names every entry of the folder, not just those to delete: chosen ones get 0 and
    // the others FTPModKeep. With three entries and one path given, chosen ends at 1 and two
    // entries are marked to stay.
    for (quint32 i = 0; i < FArchive->GetNumberOfItems(); ++i) {
        TFTPBatchItem entry;
        entry.PackedPath = WithoutTrailingSlash(FArchive->GetItemProp(i, fpPath).toString());
        entry.FileName = FArchive->GetItemProp(i, fpName).toString();
        entry.IsFolder = FArchive->GetItemProp(i, fpIsFolder).toBool();
        entry.Modification = SrcFullPaths.contains(entry.PackedPath) ? 0 : FTPModKeep;
        chosen += entry.Modification == 0 ? 1 : 0;
        batch.append(entry);
    }
    // Paths that the fresh listing lacks are passed over, and only a selection with no match at
    // all is an error.
    if (chosen == 0)
        throw ENonWinFSError(QMErrItemNotFound());
    Thread.NbFilesToHandle = chosen;
    Thread.CurFilenameFrom = CurrentFileDealingWith + FPath;
    if (!Writer().DeleteItems(batch))
        FailWithLog(Thread);
}

QString TFTPNonWinFS::ContainerKindText() const
{
    return FileOpsText("QMFTPKindText", "FTP server");
}

} // namespace fileops
