#include "viewer/NyxLinkOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>

namespace viewer {

TNyLinkAction NyLinkActionFor(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return TNyLinkAction::Ignore;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? TNyLinkAction::Ignore : TNyLinkAction::Open;
    if (scheme == QLatin1String("mailto"))
        return TNyLinkAction::Open;
    if (scheme == QLatin1String("file"))
        return TNyLinkAction::AskFirst;
    return TNyLinkAction::Ignore;
}

TNyLinkOpener::TNyLinkOpener()
    : FOpenUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      // Without a parent: the view that showed the link may go while the question is open.
      FConfirm([](const QString &question) {
          return QMessageBox::question(nullptr, QStringLiteral("Viewer"), question) == QMessageBox::Yes;
      })
{
}

TNyLinkOpener &TNyLinkOpener::Instance()
{
    static TNyLinkOpener opener;
    return opener;
}

bool TNyLinkOpener::Open(const QString &linkText) const
{
    const QUrl url(linkText.trimmed(), QUrl::StrictMode);
    switch (NyLinkActionFor(url)) {
    case TNyLinkAction::Open: return FOpenUrl(url);
    case TNyLinkAction::AskFirst: {
        // Handing the file itself to the desktop could run a script or a
        // launcher: its folder is shown instead.
        const QString path = url.toLocalFile();
        const QString folder = QFileInfo(path).absolutePath();
        const QString question =
            QStringLiteral("The document links to the file \"%1\".\n\nShow the folder holding it?").arg(path);
        if (path.isEmpty() || !FConfirm(question))
            return false;
        return FOpenUrl(QUrl::fromLocalFile(folder));
    }
    case TNyLinkAction::Ignore: break;
    }
    return false;
}

} // namespace viewer
