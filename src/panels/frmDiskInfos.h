#pragma once

#include "platform/MountTable.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace foundation {
class TRollPanel;
}

// The properties of one mounted file system: its name, serial number and
// kind, its clusters and bytes with a gauge of its use, and its file system
// with what that type supports. A drop-down switches between the mounts.
namespace panels {

// "XXXX-XXXX" of the low 32 bits.
QString FormatVolumeSerial(quint64 Serial);
// Bytes in the largest unit (o, Ko, Mo, Go) the value exceeds 1024 of,
// with at most one decimal: 1536 is "1.5 Ko", 1024 stays "1,024 o".
QString FormatDiskUnits(quint64 Bytes);
// Plain number with the locale's grouping.
QString FormatDiskNumber(quint64 Value);
QString DriveKindText(platform::DriveKind Kind);
// The colour of a used share in percent: green when empty, red when full,
// white when unknown (outside 0 to 100).
QColor UsageColor(int Percent);

class TDiskInfos : public QDialog {
    Q_OBJECT
public:
    explicit TDiskInfos(QWidget *Parent = nullptr);

    // A dialog of its own, freed when closed, showing the mount root.
    static TDiskInfos *ShowFor(QWidget *Parent, const QString &MountRoot);

    // Fills the three lists and the gauge for the mount; a file system that
    // cannot be queried shows its lists empty but for "not ready".
    void Populate();
    QString DiskToAnalyse;

    // The value shown in a section's row of that name; empty when none.
    QString Value(int Section, const QString &RowName) const;
    QComboBox *DriveList() const { return ComboBoxEx1; }
    QProgressBar *Gauge() const { return Gauge1; }
    QColor GaugeColor() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    foundation::TRollPanel *NewSection(const QString &Caption, QTableWidget *&Editor);
    void AddRow(QTableWidget *Editor, const QString &Name, const QString &Value);
    void FillDrive(const platform::MountEntry &Mount, const std::optional<platform::VolumeFigures> &Figures);
    void FillSizes(const platform::VolumeFigures &Figures);
    void FillFileSystem(const platform::MountEntry &Mount);
    void DriveChosen(int Index);
    void SelectEntryOf(const QString &Root);

    QComboBox *ComboBoxEx1 = nullptr;
    QTableWidget *ValueListEditor1 = nullptr;
    QTableWidget *ValueListEditor2 = nullptr;
    QTableWidget *ValueListEditor3 = nullptr;
    foundation::TRollPanel *FDrivePanel = nullptr;
    foundation::TRollPanel *FSizesPanel = nullptr;
    foundation::TRollPanel *FFileSystemPanel = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QPushButton *btOK = nullptr;
    QList<platform::MountEntry> FMounts;
};

} // namespace panels
