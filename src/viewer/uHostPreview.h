#pragma once

#include <QFutureWatcher>
#include <utility>

#include "viewer/uThumbnailers.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace viewer {

enum TPreviewType { ptNone, ptPreviewHandler, ptThumbnail };

// Linux has no preview-handler components: no file has one.
QString GetPreviewHandlerClsid(const QString &FileName);
// The thumbnailer file that makes the file's thumbnail, or empty.
QString GetThumbnailProviderClsid(const QString &FileName);
// ptPreviewHandler when a preview handler is registered, else ptThumbnail
// when a thumbnailer is; false with ptNone otherwise.
bool GetPreviewType(const QString &FileName, TPreviewType &Type);

// The host of a preview handler. No handler exists here, so it shows
// "No preview available.".
class THostPreviewHandler : public QWidget {
    Q_OBJECT

public:
    explicit THostPreviewHandler(QWidget *AOwner = nullptr);

    QString FilePath() const { return FFilePath; }
    void SetFilePath(const QString &AValue);
    bool IsLoaded() const { return FLoaded; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    QString FFilePath;
    QString FPreviewGUIDStr;
    bool FLoaded = false;
};

// A file's thumbnail from its thumbnailer, centred and scaled to fit with
// its proportions kept.
class THostThumbnail : public QWidget {
    Q_OBJECT

public:
    // Sizes asked of a thumbnailer: the control's larger side, within these.
    static constexpr int MinRequestSize = 128;
    static constexpr int MaxRequestSize = 1024;

    explicit THostThumbnail(QWidget *AOwner = nullptr);

    // The thumbnailer to use; without one, setting FilePath looks it up.
    void SetThumbnailer(const std::optional<TThumbnailerEntry> &AEntry) { FThumbnailer = AEntry; }
    QString FilePath() const { return FFilePath; }
    // Starts the thumbnailer on a worker (it ends within its time limit);
    // OnLoaded tells how it went. False when no thumbnailer takes the file.
    bool SetFilePath(const QString &AValue);
    bool IsLoaded() const { return FLoaded; }
    bool IsLoading() const;
    QImage Picture() const { return FPicture; }
    QString LastError() const { return FLastError; }
    int TimeLimitMs() const { return FTimeLimitMs; }
    void SetTimeLimitMs(int AValue) { FTimeLimitMs = AValue; }

Q_SIGNALS:
    // The thumbnail of the file is shown, or could not be made (AError).
    void OnLoaded(const QString &AFilePath, bool ALoaded, const QString &AError);

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    int RequestSize() const;
    void Finished(const QString &AFilePath, const QImage &APicture, const QString &AError);

    QString FFilePath;
    bool FLoaded = false;
    std::optional<TThumbnailerEntry> FThumbnailer;
    QImage FPicture;
    QString FLastError;
    int FTimeLimitMs = ThumbnailerDefaultTimeLimitMs;
    QFutureWatcher<std::pair<QImage, QString>> *FRun = nullptr;
};

} // namespace viewer
