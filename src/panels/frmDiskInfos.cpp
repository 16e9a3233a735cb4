/*
 * Shows the drive, size and file-system properties of one mounted volume in a dialog, with a list
 * to switch to another mount. The constructor builds three empty tables and reads the mount table
 * once; Populate then fills everything for DiskToAnalyse, so that member must be set first, as
 * ShowFor does. Choosing a mount checks that it answers before DiskToAnalyse changes and Populate
 * runs again. List entries and FMounts share the same order, and an entry's text is the mount
 * point in brackets, which is how the current one is found again.
 */
#include "panels/frmDiskInfos.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uRollPanel.h"
#include "platform/FileNameCodec.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace panels {

using namespace platform;

namespace {

// Most of these texts are row names as well as labels, and TDiskInfos::Value finds a row by
// comparing them exactly. The "%1" here receives the mount point.
QString QMDriveLetterAndType = QStringLiteral("%1 drive");
QString QMDriveName = QStringLiteral("Drive name");
QString QMDriveSerial = QStringLiteral("Serial number");
QString QMDriveType = QStringLiteral("Drive type");
QString QMDriveSize = QStringLiteral("Size");
QString QMDriveInfosSectorCluster = QStringLiteral("Sectors/Clusters");
QString QMDriveInfosBytesSector = QStringLiteral("Bytes/Sector");
QString QMDriveFreeClusters = QStringLiteral("Free clusters");
QString QMDriveTotalClusters = QStringLiteral("Total clusters");
QString QMDriveTotalBytes = QStringLiteral("Total bytes");
QString QMDriveFreeBytes = QStringLiteral("Free bytes");
QString QMDriveFileSystem = QStringLiteral("File system");
QString QMDriveCase = QStringLiteral("Preserved case");
QString QMDriveCaseSearch = QStringLiteral("Case sensitive search");
QString QMDriveUnicode = QStringLiteral("Unicode on disk");
QString QMDrivePersistentACL = QStringLiteral("Persistent ACLs");
QString QMDriveSupportCompress = QStringLiteral("Support file compression");
QString QMDriveCompressed = QStringLiteral("Volume compressed");
QString QMDriveNotReady = QStringLiteral("The drive is not ready");
QString QMDiskNotReady = QStringLiteral("Not ready");
QString QMYes = QStringLiteral("Yes");
QString QMNo = QStringLiteral("No");

// What a file-system type supports, as far as its type tells: preserved
// case, case-sensitive names, Unicode names, permissions kept, compression
// offered, compressed as a whole.
struct TFileSystemFlags {
    // FlagsOfType fills these by position, so a change of order here has to be made in each of its
    // return lines too.
    bool PreservedCase, CaseSensitive, Unicode, PersistentACL, SupportsCompression, Compressed;
};

// Answers from the type name alone, without asking the volume, so mount options and per-folder
// settings do not show. A type not listed gets the last line: everything but compression.
TFileSystemFlags FlagsOfType(const QByteArray &Type)
{
    if (Type == "vfat" || Type == "msdos" || Type == "exfat" || Type == "iso9660")
        return {Type != "msdos", false, Type != "msdos", false, false, false};
    // "fuseblk" is what FUSE drivers working on a block device report; it gets the same answers as
    // NTFS.
    if (Type == "ntfs" || Type == "ntfs3" || Type == "fuseblk")
        return {true, false, true, true, true, false};
    if (Type == "btrfs" || Type == "zfs" || Type == "f2fs")
        return {true, true, true, true, true, false};
    if (Type == "squashfs" || Type == "erofs")
        return {true, true, true, true, false, true};
    return {true, true, true, true, false, false};
}

} // namespace

QString FormatVolumeSerial(quint64 Serial)
{
    // Only the low 32 bits are shown, padded to eight digits so that the split always falls in the
    // middle: 0x1A2B3C gives "001A-2B3C".
    const QString digits = QStringLiteral("%1").arg(Serial & 0xFFFFFFFFu, 8, 16, QLatin1Char('0')).toUpper();
    return digits.left(4) + QLatin1Char('-') + digits.mid(4);
}

QString FormatDiskNumber(quint64 Value)
{
    return QLocale().toString(Value);
}

QString FormatDiskUnits(quint64 Bytes)
{
    static const char *const units[] = {" o", " Ko", " Mo", " Go"};
    double value = double(Bytes);
    int unit = 0;
    // Exactly 1024 stays in the smaller unit, and the last unit takes whatever is left: 1536 bytes
    // become 1.5 Ko, 2 TiB become 2048 Go.
    while (value > 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // Rounded to one decimal before the test, so that a value such as 2.04 is shown as 2 and not
    // as 2.0.
    const double rounded = std::round(value * 10) / 10;
    const QString number = rounded == std::floor(rounded) ? QLocale().toString(qint64(rounded))
                                                          : QLocale().toString(rounded, 'f', 1);
    return number + QLatin1String(units[unit]);
}

QColor UsageColor(int Percent)
{
    // Outside 0 to 100 the formula below would leave the range of a colour component.
    if (Percent < 0 || Percent > 100)
        return Qt::white;
    // Runs from green to red: 0 gives (0, 200, 0), 50 gives (100, 100, 0) and 100 gives (200, 0,
    // 0).
    return QColor(2 * Percent, 200 - 2 * Percent, 0);
}

QString DriveKindText(DriveKind Kind)
{
    // Without a default label a compiler can warn about a kind that has no case. Unknown and any
    // stray value reach the last return.
    switch (Kind) {
    case DriveKind::Removable:
        return QStringLiteral("Removable drive");
    case DriveKind::Fixed:
        return QStringLiteral("Fixed drive");
    case DriveKind::Network:
        return QStringLiteral("Network drive");
    case DriveKind::Optical:
        return QStringLiteral("CD/DVD/Blu-ray drive");
    case DriveKind::Ram:
        return QStringLiteral("RAM drive");
    case DriveKind::Unknown:
        break;
    }
    return QStringLiteral("Unknown drive type");
}

TDiskInfos::TDiskInfos(QWidget *Parent)
    : QDialog(Parent)
{
    setWindowTitle(tr("Disk properties"));
    resize(343, 608);
    auto *layout = new QVBoxLayout(this);
    ComboBoxEx1 = new QComboBox(this);
    ComboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
    // Sends the list's key presses through eventFilter below.
    ComboBoxEx1->installEventFilter(this);
    layout->addWidget(ComboBoxEx1);
    FDrivePanel = NewSection(QStringLiteral("Drive"), ValueListEditor1);
    FSizesPanel = NewSection(QMDriveSize, ValueListEditor2);
    // NewSection has to come first: it creates the panel that owns the gauge and the layout the
    // gauge is added to.
    Gauge1 = new QProgressBar(FSizesPanel);
    Gauge1->setOrientation(Qt::Vertical);
    Gauge1->setFixedSize(67, 66);
    Gauge1->setTextVisible(false);
    FSizesPanel->layout()->addWidget(Gauge1);
    FFileSystemPanel = NewSection(QMDriveFileSystem, ValueListEditor3);
    for (foundation::TRollPanel *panel : {FDrivePanel, FSizesPanel, FFileSystemPanel})
        layout->addWidget(panel, 1);
    btOK = new QPushButton(tr("&OK"), this);
    btOK->setToolTip(tr("Close this dialog box"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(btOK, 0, Qt::AlignRight);

    // One entry is added per mount in table order, so DriveChosen can use the list index for
    // FMounts. Volumes mounted while the dialog is open do not appear.
    FMounts = UserMounts(ParseMountTable(ReadMountTable()));
    for (const MountEntry &mount : std::as_const(FMounts))
        ComboBoxEx1->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon),
                             QLatin1Char('[') + FileNameToText(mount.MountPoint) + QLatin1Char(']'));
    // activated is raised by the user's choice and not by setCurrentIndex, so SelectEntryOf does
    // not start another Populate.
    connect(ComboBoxEx1, &QComboBox::activated, this, &TDiskInfos::DriveChosen);
}

TDiskInfos *TDiskInfos::ShowFor(QWidget *Parent, const QString &MountRoot)
{
    auto *dialog = new TDiskInfos(Parent);
    // The dialog deletes itself when closed, also through OK, so the returned pointer must not be
    // used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->DiskToAnalyse = MountRoot;
    dialog->Populate();
    dialog->show();
    return dialog;
}

// Editor is an output: the new table is stored in the caller's member. The table belongs to the
// panel and the panel to the dialog, so neither is deleted by hand.
foundation::TRollPanel *TDiskInfos::NewSection(const QString &Caption, QTableWidget *&Editor)
{
    auto *panel = new foundation::TRollPanel(this);
    panel->SetHeaderCaption(Caption);
    auto *layout = new QVBoxLayout(panel);
    // The header takes the top of the panel itself, so the table has to start below it.
    layout->setContentsMargins(0, panel->HeaderHeight(), 0, 0);
    Editor = new QTableWidget(0, 2, panel);
    Editor->horizontalHeader()->hide();
    Editor->verticalHeader()->hide();
    Editor->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Editor->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    Editor->setSelectionBehavior(QAbstractItemView::SelectRows);
    Editor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Editor->setFrameShape(QFrame::NoFrame);
    layout->addWidget(Editor);
    return panel;
}

void TDiskInfos::AddRow(QTableWidget *Editor, const QString &Name, const QString &Value)
{
    const int row = Editor->rowCount();
    Editor->insertRow(row);
    Editor->setItem(row, 0, new QTableWidgetItem(Name));
    Editor->setItem(row, 1, new QTableWidgetItem(Value));
}

QString TDiskInfos::Value(int Section, const QString &RowName) const
{
    const QTableWidget *editors[] = {ValueListEditor1, ValueListEditor2, ValueListEditor3};
    // A section outside 0 to 2 is moved to the nearest one. An unknown row name gives an empty
    // text, the same as a row with an empty value.
    const QTableWidget *editor = editors[std::clamp(Section, 0, 2)];
    for (int row = 0; row < editor->rowCount(); ++row) {
        if (editor->item(row, 0)->text() == RowName)
            return editor->item(row, 1)->text();
    }
    return {};
}

QColor TDiskInfos::GaugeColor() const
{
    return Gauge1->palette().color(QPalette::Highlight);
}

void TDiskInfos::Populate()
{
    // AddRow only appends, so the rows of the previous mount have to go first.
    for (QTableWidget *editor : {ValueListEditor1, ValueListEditor2, ValueListEditor3})
        editor->setRowCount(0);
    // Clears the gauge for a mount without figures, where FillSizes is not called. A range of 0 to
    // 0 would show Qt's busy animation instead.
    Gauge1->setRange(0, 1);
    Gauge1->setValue(0);
    const QByteArray root = TextToFileName(DiskToAnalyse);
    const auto mount = std::find_if(FMounts.cbegin(), FMounts.cend(),
                                    [&root](const MountEntry &Entry) { return Entry.MountPoint == root; });
    // A root missing from the mount table still gets an entry with just its mount point. Its empty
    // type makes FillFileSystem answer "Not ready", while the sizes can still be filled if the
    // volume answers.
    const MountEntry entry = mount != FMounts.cend() ? *mount : MountEntry{root, {}, {}, false};
    const std::optional<VolumeFigures> figures = QueryVolumeFigures(root);
    FillDrive(entry, figures);
    if (figures)
        FillSizes(*figures);
    else
        AddRow(ValueListEditor2, QMDriveTotalBytes, QMDiskNotReady);
    FillFileSystem(entry);
    SelectEntryOf(DiskToAnalyse);
}

void TDiskInfos::FillDrive(const MountEntry &Mount, const std::optional<VolumeFigures> &Figures)
{
    FDrivePanel->SetHeaderCaption(QMDriveLetterAndType.arg(DiskToAnalyse));
    AddRow(ValueListEditor1, QMDriveName, VolumeLabelOf(Mount.Source));
    AddRow(ValueListEditor1, QMDriveSerial, Figures ? FormatVolumeSerial(Figures->SerialNumber) : QMDiskNotReady);
    AddRow(ValueListEditor1, QMDriveType, DriveKindText(DriveKindOf(Mount)));
}

void TDiskInfos::FillSizes(const VolumeFigures &Figures)
{
    // A sector size of zero would divide by zero; the row then shows 0. Clusters of 4096 bytes on
    // 512-byte sectors give 8.
    const quint64 sectorsPerCluster = Figures.SectorSize ? Figures.ClusterSize / Figures.SectorSize : 0;
    AddRow(ValueListEditor2, QMDriveInfosSectorCluster, FormatDiskNumber(sectorsPerCluster));
    AddRow(ValueListEditor2, QMDriveInfosBytesSector, FormatDiskNumber(Figures.SectorSize));
    AddRow(ValueListEditor2, QMDriveFreeClusters, FormatDiskNumber(Figures.FreeClusters));
    AddRow(ValueListEditor2, QMDriveTotalClusters, FormatDiskNumber(Figures.TotalClusters));
    AddRow(ValueListEditor2, QMDriveTotalBytes,
           FormatDiskNumber(Figures.TotalBytes()) + QStringLiteral(" (") + FormatDiskUnits(Figures.TotalBytes())
               + QLatin1Char(')'));
    AddRow(ValueListEditor2, QMDriveFreeBytes,
           FormatDiskNumber(Figures.AvailableBytes()) + QStringLiteral(" (")
               + FormatDiskUnits(Figures.AvailableBytes()) + QLatin1Char(')'));
    const quint64 totalMiB = Figures.TotalBytes() / 1024 / 1024;
    // Used is whatever is not available, so space that is free but not available counts as used.
    const quint64 usedMiB = (Figures.TotalBytes() - Figures.AvailableBytes()) / 1024 / 1024;
    // The gauge counts in an int: a file system above 2 PiB is shown in GiB.
    const quint64 scale = totalMiB > quint64(INT_MAX) ? 1024 : 1;
    // A volume below 1 MiB has a total of 0 here; the minimum of 1 keeps the range from being
    // empty.
    Gauge1->setRange(0, int(std::max<quint64>(totalMiB / scale, 1)));
    Gauge1->setValue(int(std::min(usedMiB, totalMiB) / scale));
    // The minimum keeps the result at 100 or less and zero totals are not divided. With 375000 of
    // 500000 MiB used it is 75, which UsageColor turns into (150, 50, 0).
    const int percent = totalMiB ? int(std::min(usedMiB, totalMiB) * 100 / totalMiB) : 0;
    QPalette palette = Gauge1->palette();
    palette.setColor(QPalette::Highlight, UsageColor(percent));
    Gauge1->setPalette(palette);
}

void TDiskInfos::FillFileSystem(const MountEntry &Mount)
{
    AddRow(ValueListEditor3, QMDriveFileSystem,
           Mount.FileSystemType.isEmpty() ? QMDiskNotReady : QString::fromLatin1(Mount.FileSystemType));
    // Without a type the flags would come from the last line of FlagsOfType and claim features for
    // an unknown volume.
    if (Mount.FileSystemType.isEmpty())
        return;
    const TFileSystemFlags flags = FlagsOfType(Mount.FileSystemType);
    const auto yesNo = [](bool Value) { return Value ? QMYes : QMNo; };
    AddRow(ValueListEditor3, QMDriveCase, yesNo(flags.PreservedCase));
    AddRow(ValueListEditor3, QMDriveCaseSearch, yesNo(flags.CaseSensitive));
    AddRow(ValueListEditor3, QMDriveUnicode, yesNo(flags.Unicode));
    AddRow(ValueListEditor3, QMDrivePersistentACL, yesNo(flags.PersistentACL));
    AddRow(ValueListEditor3, QMDriveSupportCompress, yesNo(flags.SupportsCompression));
    AddRow(ValueListEditor3, QMDriveCompressed, yesNo(flags.Compressed));
}

void TDiskInfos::SelectEntryOf(const QString &Root)
{
    // The text must be built just as in the constructor. A root that is not in the list gives -1,
    // which leaves no entry selected.
    ComboBoxEx1->setCurrentIndex(ComboBoxEx1->findText(QLatin1Char('[') + Root + QLatin1Char(']')));
}

// The mount is asked for its figures, never made the process's current
// folder: that would change every thread's relative paths.
void TDiskInfos::DriveChosen(int Index)
{
    if (Index < 0 || Index >= FMounts.size())
        return;
    const MountEntry &mount = FMounts[Index];
    // Asked before anything changes, so a mount that does not answer leaves the displayed figures
    // alone. The list already shows the new choice and is set back to the old one.
    if (!QueryVolumeFigures(mount.MountPoint)) {
        foundation::AppMessageBox(QMDriveNotReady, foundation::MB_OK | foundation::MB_ICONERROR);
        SelectEntryOf(DiskToAnalyse);
        return;
    }
    DiskToAnalyse = FileNameToText(mount.MountPoint);
    // Queries the figures again; should the volume disappear in between, the rows read "Not
    // ready".
    Populate();
}

// Typed characters do not pick entries; Escape still closes.
bool TDiskInfos::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == ComboBoxEx1 && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // Arrow keys and Enter carry no printable text and still work in the list. Space counts as
        // printable and is swallowed with the letters.
        if (key->key() != Qt::Key_Escape && !key->text().isEmpty() && key->text()[0].isPrint())
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

} // namespace panels
