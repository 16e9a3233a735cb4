#pragma once

#include <QStackedWidget>

class QLabel;
class QLineEdit;

namespace viewer {

// The path of the shown file above the view, shortened in its middle to
// the width. A click (either button) swaps in an edit box with the whole
// path selected, to copy it; leaving the box or Escape brings the label
// back.
class TViewerPathLabel : public QStackedWidget {
    Q_OBJECT
public:
    explicit TViewerPathLabel(QWidget *AParent);

    void SetPath(const QString &APath);
    QLabel *lblCurFile = nullptr;
    QLineEdit *edCurFile = nullptr;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void ShowEdit();
    void ShowLabel();
    void Elide();

    QString FPath;
};

} // namespace viewer
