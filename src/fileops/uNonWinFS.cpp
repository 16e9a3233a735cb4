#include "fileops/uNonWinFS.h"

#include "fileops/frmGetPassWord.h"
#include "fileops/uArcSignatures.h"
#include "fileops/uSevenZipFormats.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/clsQMColumnHeader.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QThread>

namespace fileops {

QString QMArcErrOpenArc = QStringLiteral("Cannot open the archive");
QString QMArcPlugInUsed = QStringLiteral("Plugin used to read the archive: %1");
QString QMArcStatsNbrFolders = QStringLiteral("Number of folders in the archive: %1");
QString QMArcStatsNbrFiles = QStringLiteral("Number of files in the archive: %1");
QString QMArcStatsUnpackSize = QStringLiteral("Unpacked size of the archive: %1");
QString QMArcStatsPackedSize = QStringLiteral("Packed size of the archive: %1");

TArcSevenZipNonWinFS::TPasswordDialogRunner TArcSevenZipNonWinFS::PasswordDialogRunner = [](TformGetPassword &Dialog) {
    return Dialog.exec() == QDialog::Accepted;
};

namespace {

constexpr quint32 DirectoryBit = 0x10;

// A property as text and number, the way the list shows it.
struct TItemProperty {
    QString Text;
    qint64 Number = 0;
};

TItemProperty ReadItemProperty(I7zInArchive &Archive, quint32 Index, PROPID PropID, TArchiveType Format)
{
    TItemProperty property;
    PROPVARIANT value = Archive.GetItemProp(Index, PropID);
    switch (value.vt) {
    case VT_EMPTY:
        if (PropID == kpidSize || PropID == kpidPackSize || PropID == kpidCRC || PropID == kpidMethod ||
            PropID == kpidHostOS)
            property.Text = QStringLiteral("0");
        else if (PropID == kpidAttrib)
            property.Number = Archive.ItemIsDirectory(Index) && !IsWithoutFolderAttributes(Format) ? DirectoryBit : 0;
        break;
    case VT_I2:
        property.Number = value.iVal;
        break;
    case VT_I4:
        property.Number = value.lVal;
        break;
    case VT_BSTR:
        property.Text = PropVariantToString(value).remove(u'\n').remove(u'\r');
        break;
    case VT_BOOL:
        property.Text = value.boolVal ? QStringLiteral("-1") : QStringLiteral("0");
        break;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
        property.Number = qint64(PropVariantToUInt64(value));
        break;
    case VT_FILETIME:
        property.Text = PropVariantToString(value);
        break;
    default:
        break;
    }
    Archive.ClearItemProp(value);
    return property;
}

quint64 FileTimeProperty(I7zInArchive &Archive, quint32 Index, quint64 Otherwise)
{
    PROPVARIANT value = Archive.GetItemProp(Index, kpidMTime);
    const quint64 time = value.vt == VT_FILETIME
                             ? quint64(value.filetime.dwHighDateTime) << 32 | value.filetime.dwLowDateTime
                             : Otherwise;
    Archive.ClearItemProp(value);
    return time;
}

QString CountText(qint64 Count)
{
    return QLocale(QLocale::English).toString(Count);
}

QString SizeText(qint64 Size)
{
    return ConvertSizeToString(double(Size), sdDynamic) + QStringLiteral(" (") +
           ConvertSizeToString(double(Size), sdB) + u')';
}

} // namespace

TArcSevenZipNonWinFS::TArcSevenZipNonWinFS(const QString &LibraryPath) : FLibraryPath(LibraryPath)
{
    FNonWinFSType = panels::nwtARCQMX;
    FRefreshNeedsReopening = true;
}

TArcSevenZipNonWinFS::~TArcSevenZipNonWinFS()
{
    InArchive.reset();
}

void TArcSevenZipNonWinFS::ThreadGetFiles(TTrdNonFS &, const QStringList &, const QString &, const QString &,
                                          const QString &)
{
    throw ENonWinFSError(ArcErrorCodeToText(E_NOT_SUPPORTED));
}

TArchiveType TArcSevenZipNonWinFS::DetectArchiveType(const QString &Path)
{
    bLastCheckedArcType = atUnk;
    FLastCheckedFilename = Path;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw ENonWinFSError(QStringLiteral("%1\n%2").arg(Path, file.errorString()));
    bLastCheckedArcType = fileops::DetectArchiveType(file);
    FPluginName = QStringLiteral("7zdll-") + ShortNameForType(bLastCheckedArcType);
    return bLastCheckedArcType;
}

void TArcSevenZipNonWinFS::SetClassIDForType(TArchiveType Type)
{
    if (const std::optional<GUID> id = ClassIDForType(Type))
        ClassID = *id;
    Plugin = FLibraryPath;
}

void TArcSevenZipNonWinFS::SetCapsForType(TArchiveType Type)
{
    FNonFSCaps = CapsForType(Type);
}

void TArcSevenZipNonWinFS::OpenNonWinFS(const QString &NonWinFSPath)
{
    const bool cached =
        bLastCheckedArcType != atUnk && FLastCheckedFilename.compare(NonWinFSPath, Qt::CaseInsensitive) == 0;
    const TArchiveType format = cached ? bLastCheckedArcType : DetectArchiveType(NonWinFSPath);
    if (format == atUnk)
        throw ENonWinFSError(ArcErrorCodeToText(E_UNKNOWN_FORMAT));
    FLongNonFSPath = NonWinFSPath;
    FShortNonFSPath = NonWinFSPath;
    const quint64 arcTime = DateTimeToUTCFileTime(QFileInfo(NonWinFSPath).lastModified());
    const QString innerName = InnerNameForType(NonWinFSPath, format);
    SetClassIDForType(format);
    try {
        InArchive = CreateInArchiveFor(Plugin);
        InArchive->AssignPasswordCallback(this, [this](void *, QString &Answer) { return SevenZipPassword(Answer); });
        InArchive->AssignPassword(Password);
        SetCapsForType(format);
        SetForcedClassID(ClassID);
        InArchive->OpenArchiveFile(NonWinFSPath);
    } catch (const E7zError &error) {
        InArchive.reset();
        FLastErrorMsg = QMArcErrOpenArc + u'\n' + NonWinFSPath + u'\n' + error.Text();
        throw ENonWinFSError(FLastErrorMsg);
    }
    ClearItemLists();
    FLastErrorMsg.clear();
    ReadItems(format, innerName, arcTime);
    TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
}

void TArcSevenZipNonWinFS::ReadItems(TArchiveType Format, const QString &InnerName, quint64 ArcTime)
{
    const quint32 count = InArchive->GetNumberOfItems();
    QStringList unreadable;
    for (quint32 i = 0; i < count; ++i) {
        try {
            if (std::unique_ptr<TFSItem> item = ReadItem(i, count, Format, InnerName, ArcTime))
                AddArcItem(std::move(item));
        } catch (const std::exception &error) {
            unreadable.append(QStringLiteral("#%1: %2").arg(i).arg(QString::fromStdString(error.what())));
        }
    }
    // The readable entries stay listed; the others are named for the user.
    if (!unreadable.isEmpty())
        FLastErrorMsg = QStringLiteral("%1\n%2").arg(FLongNonFSPath, unreadable.join(u'\n'));
}

std::unique_ptr<TFSItem> TArcSevenZipNonWinFS::ReadItem(quint32 Index, quint32 Count, TArchiveType Format,
                                                        const QString &InnerName, quint64 ArcTime)
{
    // Inside an archive folders are separated by a backslash.
    QString path = InArchive->GetItemFullPath(Index).replace(u'/', u'\\');
    path = RemoveEndPathDelim(path);
    if (path.isEmpty() && (Format == atMub || Format == atFLV))
        path = InnerName + u'.' + ReadItemProperty(*InArchive, Index, kpidExtension, Format).Text;
    if (path.startsWith(u'\\'))
        path = path.mid(1, 260);
    if (path.isEmpty()) {
        if (Count != 1)
            return nullptr;
        path = InnerName;
    }
    auto item = std::make_unique<TFSItem>();
    item->Empty = true;
    item->TextColor = 0x1FFFFFFF;
    item->LastDropEffect = -1;
    item->ImageIndex = -1;
    item->OpenImageIndex = -1;
    item->ClosedImageIndex = -1;
    item->OverlayIndex = -1;
    item->IsFileSystem = true;
    item->FullPath = path;
    item->DisplayName = path.mid(path.lastIndexOf(u'\\') + 1);
    item->IsLink = item->DisplayName.toUpper().endsWith(QStringLiteral(".LNK"));
    quint32 attributes = quint32(ReadItemProperty(*InArchive, Index, kpidAttrib, Format).Number);
    if (Format == atXar && attributes == DirectoryBit && item->DisplayName == u"[TOC].xml")
        attributes = 0;
    item->FileData.dwFileAttributes = attributes;
    item->IsFolder = attributes & DirectoryBit;
    if (item->IsFolder) {
        item->LVSize = -1;
    } else {
        item->LVSize = -10;
        item->PackSize = ReadItemProperty(*InArchive, Index, kpidPackSize, Format).Number;
        item->UnpSize = ReadItemProperty(*InArchive, Index, kpidSize, Format).Number;
    }
    item->HostOS = ReadItemProperty(*InArchive, Index, kpidHostOS, Format).Text;
    item->FileTime = FileTimeProperty(*InArchive, Index, ArcTime);
    item->Method = ReadItemProperty(*InArchive, Index, kpidMethod, Format).Text;
    item->ThumbRqstFrmt = std::make_unique<foundation::TThumbRequestFormats>();
    return item;
}

void TArcSevenZipNonWinFS::CloseNonWinFS()
{
    if (InArchive)
        InArchive->Close();
    InArchive.reset();
}

bool TArcSevenZipNonWinFS::CanYouHandleThis(const QString &FilePath)
{
    const TArchiveType format = DetectArchiveType(FilePath);
    CloseNonWinFS();
    return format != atUnk;
}

// The library asks while it opens or extracts on this thread; the dialog
// can only be shown on the GUI thread.
HRESULT TArcSevenZipNonWinFS::SevenZipPassword(QString &Answer)
{
    constexpr HRESULT E_ABORT = platform::MakeFailure(0x80004004u);
    if (!qApp || QThread::currentThread() != qApp->thread())
        return E_ABORT;
    QPointer<TformGetPassword> dialog = new TformGetPassword(QApplication::activeWindow());
    dialog->ArcPathName = FLongNonFSPath;
    dialog->ShowUserField = false;
    const bool confirmed = PasswordDialogRunner(*dialog);
    if (!dialog)
        return E_ABORT;
    Answer = dialog->TntEdTypePwd->text();
    Password = Answer;
    delete dialog;
    return confirmed ? platform::S_OK : E_ABORT;
}

QString TArcSevenZipNonWinFS::GetItemsProperties(bool FullArchive, PFSItem Item)
{
    QStringList lines;
    if (!FullArchive && Item) {
        CalcDirSize(Item);
        const auto line = [](const QString &Name, const QString &Value) -> QString {
            return Name + QStringLiteral(" - ") + Value;
        };
        lines << line(panels::QMListColName, GetItemText(Item, 0)) << line(panels::QMListColType, GetItemText(Item, 2))
              << line(QMListColPackedSize, SizeText(Item->PackSize))
              << line(panels::QMListColSize, SizeText(Item->UnpSize)) << line(QMListColCRC, GetItemText(Item, 4))
              << line(QMListColDate, GetItemText(Item, 5)) << line(QMListColMethod, GetItemText(Item, 6))
              << line(panels::QMListColAttrs, GetItemText(Item, 7)) << QString();
    }
    qint64 folders = 0;
    qint64 files = 0;
    qint64 unpacked = 0;
    qint64 packed = 0;
    for (const std::unique_ptr<TFSItem> &item : AllItems()) {
        if (item->IsFolder) {
            ++folders;
        } else {
            ++files;
            unpacked += item->UnpSize;
            packed += item->PackSize;
        }
    }
    lines << QMArcPlugInUsed.arg(FPluginName) << QMArcStatsNbrFolders.arg(CountText(folders))
          << QMArcStatsNbrFiles.arg(CountText(files)) << QMArcStatsUnpackSize.arg(SizeText(unpacked))
          << QMArcStatsPackedSize.arg(SizeText(packed));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace fileops
