#pragma once

#include "viewer/NyViewer.h"

namespace viewer {

class TNyWebBrowser;

// Web pages in the web view.
class TNyWebControl : public TNyViewerModeControl {
public:
    explicit TNyWebControl(QWidget *AParent);
    QWidget *Widget() override;
    bool LoadFile(const QString &AFileName) override;
    bool LoadStream(QIODevice *AStream) override;
    void Unload() override;
    TNyWebBrowser *Browser() const { return FBrowser; }

private:
    TNyWebBrowser *FBrowser;
};

} // namespace viewer

// The web mode's library entry (uViewerModes.h): a web control, owned by
// the caller.
extern "C" viewer::TNyViewerModeControl *qm_viewer_make_web_control(QWidget *AParent);
