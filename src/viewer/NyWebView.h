#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace viewer {

// What the viewer asks of the web mode's view. The view runs on the web
// engine, in a library of its own loaded when a page is first shown
// (uViewerModes.h): a viewer that shows no page never maps the engine.
class TNyWebView {
public:
    virtual ~TNyWebView() = default;
    virtual QWidget *View() = 0;
    virtual bool WebOffline() const = 0;
    // A change reloads the shown file.
    virtual void SetWebOffline(bool AValue) = 0;
    virtual bool IsPdf() const = 0;
    virtual void Copy() = 0;
    virtual void SelectAll() = 0;
    virtual void SelectNone() = 0;
    virtual void Find(const QString &AText, bool ACaseSensitive, bool ABackward) = 0;
    virtual void ChangeTextSize(bool AIncrement) = 0;
    // Whether a page is loading (a load under way is stopped by asking).
    virtual bool WebBusy() = 0;
    virtual void WebGoBack() = 0;
    virtual void WebGoForward() = 0;
    // From the last known scroll position of the page (it arrives shortly
    // after every scroll).
    virtual int ScrollTop() const = 0;
    virtual int ScrollHeight() const = 0;
    virtual void SetScrollTop(int AValue) = 0;
    // Prints asynchronously.
    virtual void Print(QPrinter *APrinter) = 0;
};

} // namespace viewer
