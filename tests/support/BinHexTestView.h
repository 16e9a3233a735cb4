#pragma once

#include "viewer/engine/NyBinHex.h"

#include <QFont>
#include <QIODevice>
#include <QPoint>

#include <memory>

// The fixed-pitch font the text views are measured with.
inline QFont BinHexTestFont()
{
    return QFont(QStringLiteral("DejaVu Sans Mono"), 10);
}

// A view with the test font and no frame or scroll bars taking room from
// the page; the caller sizes and shows it.
template <class TView>
std::unique_ptr<TView> NewBinHexTestView()
{
    auto view = std::make_unique<TView>();
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFont(BinHexTestFont());
    return view;
}

// The client point inside the character at a position of the page.
inline QPoint PointOf(const viewer::TNyBinHex &AView, qint64 APos)
{
    QPoint point(-1, -1);
    AView.PosToClientPoint(APos, point);
    return point + QPoint(1, AView.FontHeight() / 2);
}

// A stream of the given size whose every read fails.
class TFailingDevice : public QIODevice {
public:
    explicit TFailingDevice(qint64 ASize) : FSize(ASize) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FSize;
};
