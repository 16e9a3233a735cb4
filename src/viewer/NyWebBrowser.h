#pragma once

#include "viewer/NyWebView.h"

#include <QWebEngineView>

#include <array>
#include <atomic>

class QPrinter;
class QWebEngineProfile;

namespace viewer {

class TNyRequestFilter;

// Zoom factors of the text sizes 0 (smallest) to 4.
constexpr std::array<double, 5> NyWebTextSizeZoom = {0.75, 0.9, 1.0, 1.2, 1.5};

// Whether a link clicked in a viewed page is followed inside the viewer: a
// local file that exists; anything else goes to the desktop (or nowhere,
// as the link rules say).
bool NyWebFollowsLink(const QUrl &AUrl);

// The web view of the viewer. Each view has a profile of its own that keeps
// nothing on disk; while offline (the default) it refuses every request
// that is not for a local file or inline data, so a viewed page cannot
// reach the network. Scripts are off unless switched on, local pages may
// not read other files, and downloads are refused.
class TNyWebBrowser : public QWebEngineView, public TNyWebView {
    Q_OBJECT
public:
    explicit TNyWebBrowser(QWidget *AParent = nullptr);
    ~TNyWebBrowser() override;

    void NavigateFile(const QString &AFileName);
    // What a click on the link does: true when the view follows it; else
    // it is handed to the desktop by the link rules, from the event loop.
    bool LinkClicked(const QUrl &AUrl);
    QString FileName() const { return FFileName; }
    bool IsPdf() const override;
    QWidget *View() override { return this; }

    bool WebOffline() const override;
    // A change reloads the shown file.
    void SetWebOffline(bool AValue) override;
    bool ScriptsEnabled() const;
    void SetScriptsEnabled(bool AValue);
    bool WebAcceptAllFiles() const { return FAcceptAllFiles; }
    void SetWebAcceptAllFiles(bool AValue) { FAcceptAllFiles = AValue; }
    // Off: pages (not PDF files) get no context menu and no text selection.
    bool TextEnableSel() const { return FTextEnableSel; }
    void SetTextEnableSel(bool AValue);

    bool WebBusy() override;
    void WebGoBack() override { back(); }
    void WebGoForward() override { forward(); }

    void Copy() override;
    void SelectAll() override;
    void SelectNone() override;
    void Find(const QString &AText, bool ACaseSensitive, bool ABackward) override;

    int TextSize() const { return FTextSize; }
    void SetTextSize(int AValue);
    void ChangeTextSize(bool AIncrement) override;

    int ScrollTop() const override;
    int ScrollHeight() const override;
    void SetScrollTop(int AValue) override;
    void SetBorder(bool AShow);

    // Prints asynchronously; PrintFinished tells the result.
    void Print(QPrinter *APrinter) override;

    QWebEngineProfile *Profile() const { return FProfile; }

Q_SIGNALS:
    void OnWebDocumentComplete();
    void OnWebTitleChange(const QString &ATitle);
    void OnWebStatusTextChange(const QString &AText);

private:
    void DocumentComplete(bool AOk);
    void RunInPage(const QString &AScript);

    QWebEngineProfile *FProfile;
    TNyRequestFilter *FFilter;
    QString FFileName;
    bool FAcceptAllFiles = false;
    bool FTextEnableSel = true;
    bool FBusy = false;
    int FTextSize = 2;
};

} // namespace viewer
