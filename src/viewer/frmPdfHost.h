#pragma once

#include <QFile>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPrinter;
class QScrollArea;

namespace Poppler {
class Document;
}

namespace viewer {

// The PDF view: a document read in process, shown one page at a time in a
// scroll area. Pages are rendered when they are shown.
class TfrmPdfHost : public QWidget {
    Q_OBJECT

public:
    explicit TfrmPdfHost(QWidget *AOwner = nullptr);
    ~TfrmPdfHost() override;

    // Shows the file's first page. False, with LastError naming the file
    // and the reason, for a missing, encrypted or damaged file; the view is
    // then empty. An empty name closes the document.
    bool open(const QString &AFileName);
    void Close();
    bool IsLoaded() const;
    QString FilePath() const { return FFilePath; }
    QString LastError() const { return FLastError; }

    int PageCount() const;
    // 1-based; 0 without a document.
    int CurrentPage() const { return FCurrentPage; }
    bool GoToPage(int APage);
    bool NextPage();
    bool PrevPage();
    // Zoom that makes the page as wide as the view (the default), or the
    // page at its own size (zoom 1 = 72 dots per inch of the screen).
    void AdjustWindow();
    double Zoom() const { return FZoom; }
    void SetZoom(double AZoom);
    // The page as it is shown.
    QImage PageImage() const { return FPageImage; }
    // Every page of the document on the printer; false without a document
    // or when the printer cannot start.
    bool Print(QPrinter &APrinter);

Q_SIGNALS:
    void OnPageChanged(int APage);

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void ShowPage();
    double FitWidthZoom() const;

    QScrollArea *FScroll = nullptr;
    QLabel *FPageLabel = nullptr;
    // The document reads its file as long as it lives: opened by the name's
    // own bytes, which need not be UTF-8.
    std::unique_ptr<QFile> FDocumentFile;
    std::unique_ptr<Poppler::Document> FDocument;
    QString FFilePath;
    QString FLastError;
    int FCurrentPage = 0;
    double FZoom = 1.0;
    bool FFitWidth = true;
    QImage FPageImage;
};

} // namespace viewer
