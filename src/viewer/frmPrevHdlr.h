#pragma once

#include "viewer/uHostPreview.h"

#include <QPointer>
#include <QWidget>

namespace viewer {

// Shows a file through whatever other software offers for it: a preview
// handler (none on Linux) or the file's thumbnailer.
class TFrmPrevHdlr : public QWidget {
    Q_OBJECT

public:
    explicit TFrmPrevHdlr(QWidget *AOwner = nullptr);
    ~TFrmPrevHdlr() override;

    // Looks the file's type up and keeps it (with the thumbnailer found) for
    // the next Open of the same path.
    bool FileSupported(const QString &FilePath);
    // Replaces the hosted control by one for the file; true when it shows
    // or is being made (a thumbnail comes from a worker and OnLoadFailed
    // says when it cannot be made).
    bool Open(const QString &FilePath);
    void Close();

    QString LastCheckedFilePath() const { return FLastCheckedFilePath; }
    TPreviewType LastCheckedPreviewType() const { return FLastCheckedPreviewType; }
    THostPreviewHandler *Preview() const { return FPreview; }
    THostThumbnail *Thumbnail() const { return FThumbnail; }

Q_SIGNALS:
    void OnLoadFailed(const QString &FilePath, const QString &Reason);

private:
    void Host(QWidget *AControl);

    QPointer<THostPreviewHandler> FPreview;
    QPointer<THostThumbnail> FThumbnail;
    QString FLastCheckedFilePath;
    TPreviewType FLastCheckedPreviewType = ptNone;
    std::optional<TThumbnailerEntry> FLastCheckedThumbnailer;
};

} // namespace viewer
