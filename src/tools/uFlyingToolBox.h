#pragma once

#include <QWidget>

class QToolButton;

namespace tools {

// A small borderless window that stays on top beside the text comparison:
// one button, 160/255 opaque, fully opaque while the mouse is over it. It
// follows the text views' vertical scrolling and hides when it would rise
// above the view it floats over.
class TFlyingToolBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double RestingOpacity = 160.0 / 255.0;

    explicit TFlyingToolBox(QWidget *Owner);

    QToolButton *SpTBXSpeedButton1;

    // Moves by the scroll's vertical distance while showing; hides once
    // its top would lie above ViewTop (global coordinates).
    void FollowScroll(int DeltaY, int ViewTop);

protected:
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
};

} // namespace tools
