#pragma once

#include <QColor>
#include <QProgressBar>
#include <QString>

// The free-space gauge of a panel's status bar: the share of the volume in
// use as a bar that goes from green (empty) to red (full), with the
// percentage as its text. The TFrame2 members that fill it are defined in
// uFrame2DiskGauge.cpp.
namespace panels {

// Language texts; the language module replaces them.
extern QString QMDiskFreeSpaceByteUnit;
extern QString QMDiskFreeSpaceByteUnitHint;

// The share in use, 0 to 100, of a gauge: the position clamped into the
// range first; 0 for an empty range or a position at its minimum.
int GaugePercent(int Minimum, int Maximum, int Position);
// RGB(2P, 200 - 2P, 0): green when empty, red when full.
QColor GaugeColorForPercent(int Percent);
// "free (bytes) free on total (bytes)", sizes in an automatic unit, then in
// bytes.
QString DiskSpaceCaption(qint64 FreeBytes, qint64 TotalBytes);

class TDiskGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit TDiskGauge(QWidget *Parent = nullptr);

    QString text() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
};

} // namespace panels
