#include "viewer/docs/uDocHtmlView.h"

namespace viewer {

TDocHtmlView::TDocHtmlView(QWidget *Parent) : QTextBrowser(Parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TDocHtmlView::SetPage(const QString &Html, const QHash<QString, QByteArray> &Resources)
{
    FResources = Resources;
    // The old page's pictures would answer for names the new page shares.
    document()->clear();
    setHtml(Html);
}

void TDocHtmlView::Clear()
{
    FResources.clear();
    clear();
}

QVariant TDocHtmlView::loadResource(int Type, const QUrl &Name)
{
    Q_UNUSED(Type);
    const auto found = FResources.constFind(Name.toString());
    return found == FResources.cend() ? QVariant() : QVariant(*found);
}

} // namespace viewer
