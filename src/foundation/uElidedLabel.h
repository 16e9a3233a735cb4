#pragma once

#include <QLabel>

namespace foundation {

// A label that ends its text with "..." when it does not fit; text() keeps
// the whole text. One that yields asks for no width of its own, so the
// other widgets of its row keep their whole text first and it takes what
// is left.
class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    void SetYieldsSpace(bool Yields);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    bool FYieldsSpace = false;
};

} // namespace foundation
