#pragma once

#include <QFrame>

#include <functional>

class QLabel;

namespace viewer {

// A coloured strip with one centred, clickable line of text, shown by the
// viewer in place of content it cannot or need not show.
class TNyTextPanel : public QFrame {
    Q_OBJECT

public:
    explicit TNyTextPanel(QWidget *AParent = nullptr);

    // "\r" in the text is a line break. Writing it fits the strip's height
    // to the text.
    QString LabCaption() const;
    void SetLabCaption(const QString &AValue);
    void SetOnLabClick(std::function<void()> AValue) { FOnLabClick = std::move(AValue); }
    void SetColor(const QColor &AColor);
    QLabel *Label() const { return lab; }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void FitHeight();

    QLabel *lab;
    QString FCaption;
    std::function<void()> FOnLabClick;
};

} // namespace viewer
