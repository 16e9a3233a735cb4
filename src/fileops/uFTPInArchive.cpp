#include "fileops/uFTPInArchive.h"

#include "fileops/uFileOpsTexts.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/uSettingsSecrets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QVariant>

namespace fileops {

namespace {

// Recursive downloads stop this deep: a server may present a loop.
constexpr int MaxFolderDepth = 64;

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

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

QStringList TFTPLog::Lines() const
{
    const QMutexLocker lock(&FLock);
    return FLines;
}

QByteArray EncodeServerText(const QString &Text)
{
    return Text.toUtf8();
}

QString DecodeServerText(const QByteArray &Text)
{
    return QString::fromUtf8(Text);
}

QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QByteArray WithTrailingSlash(const QByteArray &Path)
{
    return Path.endsWith('/') ? Path : Path + '/';
}

T7zGetDestStreamCallBack LocalDestination(const QString &Folder)
{
    return [Folder](const QString &RelativeName) -> std::unique_ptr<QSaveFile> {
        const bool emptyFolder = RelativeName.startsWith(u'*');
        const QString relative = emptyFolder ? RelativeName.mid(1) : RelativeName;
        const QStringList segments = relative.split(u'\\');
        for (const QString &segment : segments)
            if (!IsSafeLocalName(segment))
                throw EFTPError(QStringLiteral("\"%1\" is not written to %2: \"%3\" is not a plain file name")
                                    .arg(relative, Folder, segment));
        const QString local = Folder + u'/' + segments.join(u'/');
        const QString folder = emptyFolder ? local : QFileInfo(local).path();
        if (!QDir().mkpath(folder))
            throw EFTPError(QStringLiteral("Cannot create the folder %1").arg(folder));
        if (emptyFolder)
            return nullptr;
        auto file = std::make_unique<QSaveFile>(local);
        if (!file->open(QIODevice::WriteOnly))
            throw EFTPError(QStringLiteral("Cannot create %1: %2").arg(local, file->errorString()));
        return file;
    };
}

TFTPInArchive::TFTPInArchive() : FSslConfiguration(QSslConfiguration::defaultConfiguration()) {}

TFTPInArchive::~TFTPInArchive()
{
    Close();
}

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

void TFTPInArchive::OnFTPStatus(bool Response, const QByteArray &Line)
{
    const QString text = !Response && Line.contains("PASS") ? QStringLiteral("PASS <hidden>") : DecodeServerText(Line);
    const QString direction = Response ? QStringLiteral("<") : QStringLiteral(">");
    AddLogLine(QStringLiteral("%1%2@%3 %4 : %5").arg(direction, FTPObj->UserName, FTPObj->TargetHost, Stamp(), text));
}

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

int TFTPInArchive::ReportProgress(bool Total, qint64 Value)
{
    return FProgressCallback ? FProgressCallback(Total, Value) : 0;
}

void TFTPInArchive::ReportItemResult(int Result)
{
    ReportProgress(false, -1 - Result);
}

void TFTPInArchive::AddItemError(const QString &Text)
{
    FItemErrors.append(Text);
    AddStampedLine(Text);
}

void TFTPInArchive::Cancel()
{
    FCancel = true;
}

TDlgMessModalResult TFTPInArchive::Ask(TBtnTypes Buttons, TDlgType Kind, const QString &Text)
{
    QString renameTo;
    return FFTPConfirmActionCallback ? FFTPConfirmActionCallback(Buttons, Kind, Text, renameTo) : dmmrNone;
}

bool TFTPInArchive::AskForCredentials(TFTPSettings &Settings)
{
    if (Settings.Password.isEmpty() && !Settings.UserName.isEmpty())
        Settings.Password = ReadFTPPassword(Settings);
    if (!Settings.UserName.isEmpty() && !Settings.Password.isEmpty())
        return true;
    QString answer;
    if (!FPasswordCallback || !FPasswordCallback(answer))
        return false;
    const qsizetype lineFeed = answer.indexOf(u'\n');
    if (lineFeed >= 0) {
        Settings.UserName = answer.left(lineFeed);
        Settings.Password = answer.mid(lineFeed + 1).left(260);
    } else {
        Settings.Password = answer;
    }
    return true;
}

bool TFTPInArchive::OpenFTP(TFTPSettings &Settings, TFTPLog *Log)
{
    FTPObj.reset();
    FCancel = false;
    Settings.TargetHost = Settings.TargetHost.trimmed();
    if (Settings.TargetHost.isEmpty())
        throw EFTPError(QStringLiteral("No server specified"));
    if ((Settings.UserName.isEmpty() || Settings.Password.isEmpty()) && !AskForCredentials(Settings))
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
    client->OnStatus = [this](bool Response, const QByteArray &Line) { OnFTPStatus(Response, Line); };
    client->OnDataStatus = [this](int Reason, qint64 Value) { return OnDataStatus(Reason, Value); };
    FTPObj = std::move(client);

    FLog = Log;
    AddLogLine(QStringLiteral("BEGIN QM FTP LOG:"));
    AddStampedLine(QStringLiteral("LOGIN attempt on ") + Settings.TargetHost);
    const bool loggedIn = FTPObj->Login();
    FAcceptedCertificates = FTPObj->AcceptedCertificates;
    if (!loggedIn) {
        AddStampedLine(QStringLiteral("LOGIN FAILED!"));
        const QString reply = FTPObj->ResultString();
        FTPObj.reset();
        throw EFTPError(reply.isEmpty() ? QStringLiteral("LOGIN FAILED") : reply);
    }
    AddStampedLine(QStringLiteral("LOGIN SUCCEEDED"));

    FFTPType = FTPObj->FTPCommand("SYST") == 500 ? QString() : FTPObj->ResultString();
    DetectMLSD();
    FCurrentDirUTF8 = FTPObj->GetCurrentDir();
    FCurrentDir = DecodeServerText(FCurrentDirUTF8);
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

bool TFTPInArchive::EnsureConnected(const QByteArray &Folder)
{
    if (FTPObj && FTPObj->NoOp())
        return true;
    if (!HasQuestion())
        throw EFTPConnectionLost(
            QStringLiteral("The connection to %1 has been lost").arg(FSaveRecFTP.TargetHost));
    if (Ask({btYes, btNo}, dtConfirmation,
            FileOpsText("QMListConfirmReconnectFTP", "The connection has been lost.\r\nTry to reconnect?")) != dmmrYes)
        return false;
    TFTPSettings settings = FSaveRecFTP;
    if (!OpenFTP(settings, FLog))
        return false;
    FTPObj->ChangeWorkingDir(Folder.isEmpty() ? FCurrentDirUTF8 : Folder);
    return true;
}

bool TFTPInArchive::FTPListPath(const QString &Path, QString &NewCurrentFolder)
{
    if (!EnsureConnected())
        return false;
    QByteArray key;
    if (!Path.isEmpty()) {
        key = QByteArray::fromPercentEncoding(EncodeServerText(Path));
        if (!key.startsWith('/'))
            key = WithTrailingSlash(FCurrentDirUTF8) + key;
        key = WithTrailingSlash(key);
    } else {
        key = WithTrailingSlash(FTPObj->GetCurrentDir());
    }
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
    list.ApplyLinkTargets();
    list.RemoveTotalLine(FFTPType.contains(QLatin1String("UNIX"), Qt::CaseInsensitive));
    list.KeepMajorityMask();
    SaveListingToCache(FCurrentDirUTF8);
    NewCurrentFolder = FCurrentDir;
    return true;
}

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
        const QString file = entry.section(u'|', 0, 0);
        if (entry.section(u'|', 1).left(260).compare(key, Qt::CaseInsensitive) != 0 || !QFile::exists(file))
            continue;
        QFile cache(file);
        if (!cache.open(QIODevice::ReadOnly))
            return false;
        QList<QByteArray> lines = cache.readAll().split('\n');
        for (QByteArray &line : lines)
            line = line.endsWith('\r') ? line.chopped(1) : line;
        if (lines.isEmpty() || DecodeServerText(lines.takeFirst()).compare(key, Qt::CaseInsensitive) != 0)
            return false;
        lines.removeAll(QByteArray());
        TFTPList &list = FTPObj->FtpList;
        list.Clear();
        list.Lines = lines;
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

bool TFTPInArchive::Back(QString &NewCurrentFolder)
{
    if (!EnsureConnected())
        return false;
    return FTPObj->FTPCommand("CDUP") / 100 == 2 && FTPListPath(QString(), NewCurrentFolder);
}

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
    // The probe must not replace the listing the item indexes refer to.
    const TFTPList shown = FTPObj->FtpList;
    bool found = false;
    if (FTPObj->ChangeWorkingDir(EncodeServerText(Path)) && FTPObj->List({}, false)) {
        const QList<TFTPListRec> &items = FTPObj->FtpList.Items;
        found = std::any_of(items.cbegin(), items.cend(), [&](const TFTPListRec &item) { return item.FileName == FileName; });
    }
    FTPObj->FtpList = shown;
    FTPObj->ChangeWorkingDir(FCurrentDirUTF8);
    return found;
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
        FTPObj.reset();
    }
    FTPClearCache();
}

quint32 TFTPInArchive::GetNumberOfItems() const
{
    return FTPObj ? quint32(FTPObj->FtpList.Items.size()) : 0;
}

QVariant TFTPInArchive::GetItemProp(quint32 Index, int PropID) const
{
    if (!FTPObj || Index >= quint32(FTPObj->FtpList.Items.size()))
        throw EFTPError(QStringLiteral("There is no item %1 in the listing").arg(Index));
    const TFTPListRec &item = FTPObj->FtpList.Items[Index];
    switch (PropID) {
    case fpPath:
        return QString(WithTrailingSlash(DecodeServerText(FCurrentDirUTF8)) + item.FileName);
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

bool TFTPInArchive::ExtractItems(const QList<quint32> &Items, T7zGetDestStreamCallBack Destination)
{
    struct TRequest {
        QByteArray Path;
        QString Name;
        bool Folder;
        qint64 Size;
    };
    QList<TRequest> requests;
    for (const quint32 index : Items) {
        if (!FTPObj || index >= quint32(FTPObj->FtpList.Items.size()))
            continue;
        const TFTPListRec &item = FTPObj->FtpList.Items[index];
        requests.append({WithTrailingSlash(FCurrentDirUTF8) + EncodeServerText(item.FileName), item.FileName,
                         item.Directory, item.FileSize});
    }
    FDestStreamCallBack = std::move(Destination);
    FItemErrors.clear();
    FProcessAborted = false;
    FCancel = false;
    const QByteArray origin = FCurrentDirUTF8;
    FOriginOfOperation = WithTrailingSlash(FCurrentDirUTF8);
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
            ok = DownloadFile(request.Path, false);
        }
        if (ok || FProcessAborted)
            continue;
        if (FItemErrors.size() == errorsBefore)
            AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(request.Path), LastResult()));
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
    if (FCurrentDirUTF8 != origin && FTPObj && FTPObj->IsLoggedIn()) {
        QString shown;
        FTPListPath(DecodeServerText(origin), shown);
    }
    return FItemErrors.isEmpty() && !FProcessAborted;
}

bool TFTPInArchive::DownloadFolder(const QByteArray &Path, int Depth)
{
    if (Depth > MaxFolderDepth) {
        AddItemError(QStringLiteral("%1: folders nested too deeply").arg(DecodeServerText(Path)));
        return false;
    }
    QString shown;
    try {
        if (!FTPListPath(DecodeServerText(Path), shown))
            return false;
    } catch (const EFTPError &error) {
        AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(Path), error.Text()));
        return false;
    }
    const QList<TFTPListRec> items = FTPObj->FtpList.Items;
    if (items.isEmpty())
        return DownloadFile(Path, true);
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
            ok = DownloadFolder(child, Depth + 1) && ok;
            if (FProcessAborted || !FTPListPath(DecodeServerText(Path), shown))
                return false;
        } else if (ReportProgress(true, item.FileSize) != 0) {
            FProcessAborted = true;
            return false;
        } else {
            ok = DownloadFile(child, false) && ok;
        }
        if (FProcessAborted)
            return false;
    }
    return ok;
}

bool TFTPInArchive::DownloadFile(const QByteArray &Path, bool EmptyFolder)
{
    QString relative = DecodeServerText(Path.startsWith(FOriginOfOperation) ? Path.mid(FOriginOfOperation.size()) : Path);
    relative.replace(u'/', u'\\');
    if (EmptyFolder)
        relative.prepend(u'*');
    SizeIn = 0;
    SizeOut = 0;
    if (!EnsureConnected()) {
        FProcessAborted = true;
        return false;
    }
    std::unique_ptr<QSaveFile> file;
    try {
        if (FDestStreamCallBack)
            file = FDestStreamCallBack(relative);
    } catch (const EFTPError &error) {
        AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(Path), error.Text()));
        return false;
    }
    if (!file)
        return true;
    FTPObj->DirectFile = true;
    if (!FTPObj->RetrieveFileStream(file.get(), Path, false)) {
        file->cancelWriting();
        AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(Path), LastResult()));
        return false;
    }
    if (!file->commit()) {
        AddItemError(QStringLiteral("%1: cannot write %2: %3").arg(DecodeServerText(Path), file->fileName(), file->errorString()));
        return false;
    }
    return true;
}

} // namespace fileops
