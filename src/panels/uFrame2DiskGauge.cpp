/*
 * Shows how full the panel's volume is, as a painted bar and as a caption in the status bar.
 * UpdateDiskSpaceInfo takes the volume figures kept by the frame's location, writes the caption
 * and tooltips, and gives the gauge a range in MiB with the used space as its value. At paint time
 * that value becomes a percentage, from which the text, the filled width and the colour all
 * follow. A left click leaves the gauge as a signal, and pbDiskGaugeClick hands the request to the
 * host's callback.
 */
#include "panels/uFrame2DiskGauge.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/uFrame2Location.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <optional>

namespace panels {

QString QMDiskFreeSpaceByteUnit = QStringLiteral("%s (%s) free on %s (%s)");
QString QMDiskFreeSpaceByteUnitHint =
    QStringLiteral("Displays the free disk space compared to the total disk space\r\n"
                   "Values between parenthesis are expressed in bytes");

namespace {

constexpr int GaugeAutomaticUnit = 5;
constexpr int GaugeByteUnit = 0;
constexpr qint64 MiB = 1024 * 1024;

} // namespace

int GaugePercent(int Minimum, int Maximum, int Position)
{
    // Tested before the clamp, because std::clamp is undefined when its lower bound exceeds the
    // upper one.
    if (Maximum < Minimum)
        return 0;
    // Held in 64 bits so that the multiplication by 100 cannot overflow, as an int would from
    // about 21.5 million.
    const qint64 position = std::clamp(Position, Minimum, Maximum);
    if (Minimum >= Maximum || position <= Minimum)
        return 0;
    return int(position * 100 / (qint64(Maximum) - Minimum));
}

QColor GaugeColorForPercent(int Percent)
{
    const int p = std::clamp(Percent, 0, 100);
    return QColor(2 * p, 200 - 2 * p, 0);
}

QString DiskSpaceCaption(qint64 FreeBytes, qint64 TotalBytes)
{
    return foundation::WithValues(QMDiskFreeSpaceByteUnit,
                                  {foundation::FormatFileSize(GaugeAutomaticUnit, double(FreeBytes)),
                                   foundation::FormatFileSize(GaugeByteUnit, double(FreeBytes)),
                                   foundation::FormatFileSize(GaugeAutomaticUnit, double(TotalBytes)),
                                   foundation::FormatFileSize(GaugeByteUnit, double(TotalBytes))});
}

// The gauge

TDiskGauge::TDiskGauge(QWidget *Parent)
    : QProgressBar(Parent)
{
    setTextVisible(true);
}

QString TDiskGauge::text() const
{
    return QString::number(GaugePercent(minimum(), maximum(), value())) + u'%';
}

void TDiskGauge::paintEvent(QPaintEvent *)
{
    const int percent = GaugePercent(minimum(), maximum(), value());
    QPainter painter(this);
    // A one-pixel outline reaches one pixel past its rectangle, so the rectangle is shrunk to keep
    // the right and bottom edges visible.
    const QRect bar = rect().adjusted(0, 0, -1, -1);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(bar);
    // With a bar 200 wide, 40 percent gives 80: the fill starts one pixel inside the outline and
    // is 79 wide.
    const int filled = percent * bar.width() / 100;
    if (filled > 0)
        painter.fillRect(QRect(bar.left() + 1, bar.top() + 1, filled - 1, bar.height() - 1),
                         GaugeColorForPercent(percent));
    painter.setPen(Qt::black);
    painter.drawText(bar, Qt::AlignCenter, text());
}

void TDiskGauge::mouseReleaseEvent(QMouseEvent *Event)
{
    QProgressBar::mouseReleaseEvent(Event);
    // A press that is dragged off the gauge before the release does not count as a click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        Q_EMIT clicked();
}

// The frame's side

void TFrame2::UpdateDiskSpaceInfo()
{
    if (SearchMode()) {
        pbDiskGauge->hide();
        return;
    }
    // Read on a worker with the location's other facts.
    const std::optional<platform::VolumeFigures> &volume = FLocation->Volume();
    if (!volume || volume->TotalBytes() == 0) {
        stbLbl1->clear();
        stbLbl1->setToolTip(QString());
        pbDiskGauge->hide();
        UpdateStatusBarsHeight();
        return;
    }
    const qint64 total = qint64(volume->TotalBytes());
    const qint64 available = qint64(volume->AvailableBytes());
    const QString caption = DiskSpaceCaption(available, total);
    stbLbl1->setText(caption);
    const QString hint = caption + QStringLiteral("\n") + QMDiskFreeSpaceByteUnitHint;
    stbLbl1->setToolTip(hint);
    pbDiskGauge->setToolTip(hint);
    // The range comes first because QProgressBar ignores a value outside its current range.
    // Counting in MiB keeps large volumes within an int: 500 GiB with 125 GiB available gives a
    // range of 512000 and a value of 384000, shown as 75%.
    pbDiskGauge->setRange(0, int(total / MiB));
    pbDiskGauge->setValue(int((total - available) / MiB));
    pbDiskGauge->show();
    UpdateStatusBarsHeight();
}

void TFrame2::pbDiskGaugeClick()
{
    if (OnQueryMoreDiskInfos)
        OnQueryMoreDiskInfos(this);
}

} // namespace panels
