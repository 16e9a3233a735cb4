#pragma once

#include <QHash>
#include <QTextBrowser>

namespace viewer {

// Shows a document's page of HTML. It loads only the files that came with
// the page, never anything from the disk or the network; links are left to
// its owner (anchorClicked).
class TDocHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TDocHtmlView(QWidget *Parent = nullptr);

    void SetPage(const QString &Html, const QHash<QString, QByteArray> &Resources);
    void Clear();

    QVariant loadResource(int Type, const QUrl &Name) override;

private:
    QHash<QString, QByteArray> FResources;
};

} // namespace viewer
