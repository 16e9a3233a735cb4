#pragma once

#include "viewer/uViewerModule.h"

// The viewer frame inside a preview sheet of the main window.
namespace viewer {

class TFrmViewer;

class TViewerPreview : public TPreviewViewer {
    Q_OBJECT
public:
    explicit TViewerPreview(QWidget *Parent = nullptr);

    void ShowFiles(const QStringList &Files, bool Temporary) override;
    QString ShownFile() const override;
    TFrmViewer *Frame() const { return FFrame; }

private:
    void LeaveWindowKeysToTheWindow();

    TFrmViewer *FFrame;
};

} // namespace viewer
