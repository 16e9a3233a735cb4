#pragma once

#include <QImage>
#include <QString>
#include <QPointer>
#include <QWidget>

// The info tip of list items: an optional bold header (the selection
// statistics) above a separator line, the item's text, and at its left the
// item's thumbnail when there is one. One window serves every panel and the
// main window: InfoTipWindow() owns it for the application.
namespace panels {

class TQMHintWindow : public QWidget {
public:
    TQMHintWindow();

    // The size the tip needs for AHint at most MaxWidth wide (plus the
    // margins and the thumbnail), at the origin. Remembers AHint as the
    // body text and the header's height.
    QRect CalcHintRect(int MaxWidth, const QString &AHint);
    // Places the tip at Rect and shows AHint.
    void ActivateHint(const QRect &Rect, const QString &AHint);
    // Shows Thumb at the left, or removes the picture when it is null, and
    // resizes the tip keeping its top-left corner.
    void UpdateBitmap(const QImage &Thumb);
    // Hides the tip and forgets its item and picture.
    void HideHint();

    QString Caption() const { return WideCaption; }
    int HeaderHeight() const { return FHeaderHeight; }
    bool ShowsPicture() const { return !FPicture.isNull(); }
    QImage Picture() const { return FPicture; }

    // Bold text above the body; empty for none.
    QString Header;
    // Stored for the host: the tip moves with the mouse.
    bool FollowMouse = false;
    // The index of the item whose tip is shown, -1 when none.
    int Tag = -1;
    // The panel that showed the tip.
    QPointer<QWidget> Shower;

    // The width the body text wraps at.
    static constexpr int MaxTextWidth = 500;
    static constexpr int SideMargin = 10;
    static constexpr int PictureGap = 5;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QRect BodyRect() const;

    QString WideCaption;
    QImage FPicture;
    int FHeaderHeight = 0;
};

// The application's one info tip, created on first use and freed when the
// application ends; every panel and the main window use this one.
TQMHintWindow &InfoTipWindow();
// Whether the tip exists already (asking InfoTipWindow would create it).
bool InfoTipWindowExists();

} // namespace panels
