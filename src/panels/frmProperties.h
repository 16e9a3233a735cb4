#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class QCheckBox;
class QLabel;
class QPushButton;

// The properties window of one or several items: name, type, location,
// size (summed on a worker thread, which the user can stop), times, owner
// and permissions, which the owner can change. Several items show their
// totals. Links are never followed while sizes are summed.
namespace panels {

// Language texts; the language module replaces them at start-up.
extern QString QMPropTitle;
extern QString QMPropFolder;
extern QString QMPropLinkTo;
extern QString QMPropSeveral;
extern QString QMPropContains;
extern QString QMPropSizing;
extern QString QMPropSizeStopped;
extern QString QMPropErrChmod;
extern QString QMPropErrStat;

// What the size worker has summed so far.
struct TPropertiesTotals {
    qint64 Bytes = 0;
    qint64 Files = 0;
    qint64 Folders = 0;
};

class TfrmProperties : public QDialog {
    Q_OBJECT
public:
    // Paths: raw file-system paths of the items.
    TfrmProperties(const QList<QByteArray> &Paths, QWidget *Parent = nullptr);
    // Stops the worker and waits for it.
    ~TfrmProperties() override;

    // The worker ended, by itself or stopped.
    bool SizeDone() const { return FSizeDone; }
    bool SizeStopped() const { return FSizeStopped; }
    TPropertiesTotals Totals() const { return FTotals; }
    // Asks the worker to stop; the partial totals stay shown.
    void StopSizing();

    QLabel *lblName = nullptr;
    QLabel *lblType = nullptr;
    QLabel *lblLocation = nullptr;
    QLabel *lblSize = nullptr;
    QLabel *lblContains = nullptr;
    QLabel *lblModified = nullptr;
    QLabel *lblAccessed = nullptr;
    QLabel *lblCreated = nullptr;
    QLabel *lblOwner = nullptr;
    QPushButton *btnStopSize = nullptr;
    // Owner, group and others; read, write and execute each.
    std::array<QCheckBox *, 9> cbPermissions{};

Q_SIGNALS:
    void SizeFinished();

private:
    void BuildForm();
    void FillOneItem();
    void FillSeveralItems();
    void FillPermissions(quint32 Mode, bool Changeable);
    void PermissionClicked(int Bit, bool Checked);
    void StartSizing();
    void ShowTotals(const TPropertiesTotals &Totals, bool Done);

    QList<QByteArray> FPaths;
    TPropertiesTotals FTotals;
    bool FSizeDone = false;
    bool FSizeStopped = false;
    std::shared_ptr<std::atomic<bool>> FContinue;
    // Where the sizing worker posts its totals; emptied when the window goes.
    struct TSizingMailbox {
        std::mutex Lock;
        TfrmProperties *Window = nullptr;
    };
    const std::shared_ptr<TSizingMailbox> FMailbox = std::make_shared<TSizingMailbox>();
};

// Shows a properties window of the items over Parent; it frees itself when
// closed. Null for no items.
TfrmProperties *ShowPropertiesWindow(const QList<QByteArray> &Paths, QWidget *Parent);

} // namespace panels
