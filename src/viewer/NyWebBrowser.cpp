/*
 * Shows local files in a Qt WebEngine view and decides what a page may load, follow and download.
 * Each request passes TNyRequestFilter, while a link clicked in the main frame goes through
 * TNyWebPage to LinkClicked. NavigateFile records the file name before it loads, because the PDF
 * checks and the reload in SetWebOffline depend on it. The end of a load arrives in
 * DocumentComplete, which applies the settings that need a finished page. Work inside the page
 * goes through RunInPage.
 */
#include "viewer/NyWebBrowser.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "viewer/NyxLinkOpen.h"

#include <QTimer>

#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace viewer {

// Runs on the engine's network thread: the flag is atomic.
class TNyRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Starts true, so requests are filtered before anyone has called SetWebOffline.
    std::atomic<bool> Offline{true};

    void interceptRequest(QWebEngineUrlRequestInfo &AInfo) override
    {
        if (!Offline)
            return;
        // An image at an https address is blocked, one at a file address loads. QUrl keeps schemes
        // in lower case, so a plain comparison is enough.
        static const QStringList local = {"file", "data", "qrc", "about", "blob"};
        if (!local.contains(AInfo.requestUrl().scheme()))
            AInfo.block(true);
    }
};

bool NyWebFollowsLink(const QUrl &AUrl)
{
    // The scheme is tested first because toLocalFile() gives an empty string for a URL that is not
    // a local file.
    return AUrl.isLocalFile() && platform::IsFilePath(AUrl.toLocalFile());
}

// Links that leave the viewed files leave the viewer: the page asks its
// view before it follows a click.
class TNyWebPage : public QWebEnginePage {
public:
    TNyWebPage(QWebEngineProfile *AProfile, TNyWebBrowser *AView) : QWebEnginePage(AProfile, AView), FView(AView) {}

protected:
    bool acceptNavigationRequest(const QUrl &AUrl, NavigationType AType, bool AIsMainFrame) override
    {
        // Loads by NavigateFile, reloads and history steps are not clicks, so the base class
        // answers for them. For a click, returning false makes the page stay where it is.
        if (AType != NavigationTypeLinkClicked || !AIsMainFrame)
            return QWebEnginePage::acceptNavigationRequest(AUrl, AType, AIsMainFrame);
        return FView->LinkClicked(AUrl);
    }

private:
    TNyWebBrowser *FView;
};

bool TNyWebBrowser::LinkClicked(const QUrl &AUrl)
{
    if (NyWebFollowsLink(AUrl))
        return true;
    // Queued: the desktop or the question must not run inside the page's
    // own navigation.
    QTimer::singleShot(0, this, [link = AUrl.toString()] { TNyLinkOpener::Instance().Open(link); });
    return false;
}

TNyWebBrowser::TNyWebBrowser(QWidget *AParent)
    : QWebEngineView(AParent), FProfile(new QWebEngineProfile(this)), FFilter(new TNyRequestFilter(this))
{
    // The profile is set up before the page is made from it, so the first load already runs under
    // the filter and the cache and cookie rules.
    FProfile->setUrlRequestInterceptor(FFilter);
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    connect(FProfile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *ADownload) {
        // Read when the download is asked for, so a change of the flag counts from the next
        // download on.
        if (FAcceptAllFiles)
            ADownload->accept();
        else
            ADownload->cancel();
    });
    setPage(new TNyWebPage(FProfile, this));
    // These settings belong to the page, so they have to follow setPage(); the same goes for the
    // linkHovered connection below.
    QWebEngineSettings *settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);

    connect(this, &QWebEngineView::loadStarted, this, [this] { FBusy = true; });
    connect(this, &QWebEngineView::loadFinished, this, &TNyWebBrowser::DocumentComplete);
    connect(this, &QWebEngineView::titleChanged, this, [this](const QString &ATitle) {
        // The blank page that unloading puts up must not replace the viewer's title.
        if (ATitle != QLatin1String("about:blank"))
            Q_EMIT OnWebTitleChange(ATitle);
    });
    connect(page(), &QWebEnginePage::linkHovered, this, &TNyWebBrowser::OnWebStatusTextChange);
}

TNyWebBrowser::~TNyWebBrowser()
{
    // The page must go before the profile it was made with.
    delete page();
}

void TNyWebBrowser::NavigateFile(const QString &AFileName)
{
    // Stored before load(), as IsPdf() answers from this name while the load runs. The path is
    // made absolute because a file URL cannot carry a relative one.
    FFileName = AFileName;
    // Names holding "#", "?" or "%" stay names, not URL parts.
    load(platform::FileUrlOf(QFileInfo(AFileName).absoluteFilePath()));
}

// Goes by the name alone: "report.v2.PDF" has the suffix "PDF" and counts.
bool TNyWebBrowser::IsPdf() const
{
    return QFileInfo(FFileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

bool TNyWebBrowser::WebOffline() const
{
    return FFilter->Offline;
}

// The flag and the page setting change before the reload, so the new load runs under the new rule.
// An unchanged value returns early and spares the reload.
void TNyWebBrowser::SetWebOffline(bool AValue)
{
    if (FFilter->Offline == AValue)
        return;
    FFilter->Offline = AValue;
    // Online, a local page may also load what it links to on the network.
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, !AValue);
    if (!FFileName.isEmpty())
        NavigateFile(FFileName);
}

bool TNyWebBrowser::ScriptsEnabled() const
{
    return page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void TNyWebBrowser::SetScriptsEnabled(bool AValue)
{
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, AValue);
}

// The menu changes at once, while the style that stops selection is added in DocumentComplete,
// when a load ends.
void TNyWebBrowser::SetTextEnableSel(bool AValue)
{
    FTextEnableSel = AValue;
    setContextMenuPolicy(AValue || IsPdf() ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

// Runs for failed loads as well, so FBusy is cleared either way. The menu policy is worked out
// again because the new file may be a PDF where the last was not.
void TNyWebBrowser::DocumentComplete(bool)
{
    FBusy = false;
    setContextMenuPolicy(FTextEnableSel || IsPdf() ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    if (!FTextEnableSel && !IsPdf())
        RunInPage(QStringLiteral("{const s=document.createElement('style');"
                                 "s.textContent='*{user-select:none !important}';"
                                 "(document.head||document.documentElement).appendChild(s);}"));
    Q_EMIT OnWebDocumentComplete();
}

// In a world of its own, so it runs with the page's scripts switched off.
void TNyWebBrowser::RunInPage(const QString &AScript)
{
    // Runs asynchronously and without a callback, so callers cannot count on the effect when this
    // returns.
    page()->runJavaScript(AScript, QWebEngineScript::ApplicationWorld);
}

// Asking has a side effect: a running load is stopped. FBusy is read after stop(), and only
// DocumentComplete clears it.
bool TNyWebBrowser::WebBusy()
{
    if (FBusy)
        stop();
    return FBusy;
}

void TNyWebBrowser::Copy()
{
    triggerPageAction(QWebEnginePage::Copy);
}

void TNyWebBrowser::SelectAll()
{
    triggerPageAction(QWebEnginePage::SelectAll);
}

void TNyWebBrowser::SelectNone()
{
    triggerPageAction(QWebEnginePage::Unselect);
}

void TNyWebBrowser::Find(const QString &AText, bool ACaseSensitive, bool ABackward)
{
    QWebEnginePage::FindFlags flags;
    if (ACaseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    if (ABackward)
        flags |= QWebEnginePage::FindBackward;
    findText(AText, flags);
}

void TNyWebBrowser::SetTextSize(int AValue)
{
    if (IsPdf())
        return;
    // Stored after clamping, so steps past the end do not pile up: increasing from 4 gives 5, cut
    // back to 4 (zoom 1.5), and one decrease then leads to 3 (zoom 1.2).
    FTextSize = qBound(0, AValue, int(NyWebTextSizeZoom.size()) - 1);
    setZoomFactor(NyWebTextSizeZoom[FTextSize]);
}

void TNyWebBrowser::ChangeTextSize(bool AIncrement)
{
    SetTextSize(FTextSize + (AIncrement ? 1 : -1));
}

int TNyWebBrowser::ScrollTop() const
{
    return IsPdf() ? 0 : qRound(page()->scrollPosition().y());
}

int TNyWebBrowser::ScrollHeight() const
{
    return IsPdf() ? 0 : qRound(page()->contentsSize().height());
}

// Passing the current scrollX back keeps the horizontal position.
void TNyWebBrowser::SetScrollTop(int AValue)
{
    if (!IsPdf())
        RunInPage(QStringLiteral("window.scrollTo(window.scrollX, %1);").arg(AValue));
}

// Showing writes an empty value, which removes the inline style and lets the page's own border
// rule apply again. The test covers documents without a body.
void TNyWebBrowser::SetBorder(bool AShow)
{
    if (!IsPdf())
        RunInPage(QStringLiteral("if (document.body) document.body.style.borderStyle='%1';")
                      .arg(AShow ? QString() : QStringLiteral("none")));
}

// APrinter must stay alive until printFinished is emitted, as the work goes on after this returns.
void TNyWebBrowser::Print(QPrinter *APrinter)
{
    QWebEngineView::print(APrinter);
}

} // namespace viewer
