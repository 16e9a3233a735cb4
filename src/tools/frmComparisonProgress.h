#pragma once

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tools {

class TCompareControl;

QString QMOpsPrgsPause();
QString QMOpsPrgsResume();
QString QMOpsConfirmAbort();

// The modal window over a running folder comparison: counts refreshed at
// most every 500 ms, pause, abort after a question, and the content switch
// whose change restarts the comparison.
class TformComparisonProgress : public QDialog {
    Q_OBJECT
public:
    TformComparisonProgress(TCompareControl &Control, QWidget *parent = nullptr);

    bool IgnoreContent() const { return FIgnoreContent; }
    // Shows the value without reporting a click.
    void SetIgnoreContent(bool Value);
    void SetLabelIgnoreContent(const QString &Text);
    // Set when the worker has ended: only then does the window close.
    void SetThreadFinished(bool Value) { FThreadFinished = Value; }
    // The control of the run shown from now on.
    void SetControl(TCompareControl &Control) { FControl = &Control; }
    void RefreshProgress();

    QPushButton *PauseButton() const { return btnPause; }
    QPushButton *CancelButton() const { return btnCancel; }
    QCheckBox *IgnoreContentToggle() const { return ToggleIgnoreContent; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

public:
    void reject() override;

private:
    // Asks whether to abort while the worker waits; true when it was.
    bool ConfirmAbort();
    void TogglePause();

    TCompareControl *FControl;
    bool FIgnoreContent = true;
    bool FThreadFinished = false;
    QTimer FRefresh;
    QLabel *lblNumberOfItemsValue;
    QLabel *lblNumberOfItemsComparedValue;
    QProgressBar *prgComparison;
    QPushButton *btnCancel;
    QPushButton *btnPause;
    QCheckBox *ToggleIgnoreContent;
};

} // namespace tools
