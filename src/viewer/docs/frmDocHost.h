#pragma once

#include "viewer/uDocView.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QToolBar;

namespace viewer {

class TDocHtmlView;
class TDocSession;
struct TDocOpened;
struct TDocRendered;

// The document view: PDF, XPS, EPUB, MOBI, PalmDoc, FictionBook, DjVu, CHM
// and comic books, one page at a time, with a bar to turn the pages and
// zoom. Documents are read and pages drawn on workers: open() returns at
// once, and OnLoaded or OnLoadFailed follows.
class TfrmDocHost : public TDocView {
    Q_OBJECT

public:
    explicit TfrmDocHost(QWidget *AOwner = nullptr);
    ~TfrmDocHost() override;

    // Starts reading the file. False at once for an empty name (which
    // closes the document) or one that names no file, with the reason in
    // LastError.
    bool open(const QString &AFileName) override;
    void Close() override;
    // The document was read (its pages may still be drawing).
    bool IsLoaded() const override { return FPageCount > 0; }
    bool IsLoading() const { return FLoading; }
    QString FilePath() const { return FFilePath; }
    QString LastError() const override { return FLastError; }
    // A document not read within this time is given up with a message.
    int ReadingTimeLimitMs() const { return FReadingTimeLimitMs; }
    void SetReadingTimeLimitMs(int AMs) { FReadingTimeLimitMs = AMs; }
    // A page not drawn within this time gives the document up with a message.
    void SetDrawingTimeLimitMs(int AMs) { FDrawingTimeLimitMs = AMs; }

    int PageCount() const { return FPageCount; }
    // 1-based; 0 without a document.
    int CurrentPage() const { return FCurrentPage; }
    bool GoToPage(int APage);
    bool NextPage();
    bool PrevPage();
    bool FirstPage();
    bool LastPage();
    // Zoom that makes the page as wide as the view (the default), or the
    // page at a zoom of its own size (1 = the page's size on the screen).
    void AdjustWindow();
    bool FitsWidth() const { return FFitWidth; }
    double Zoom() const { return FZoom; }
    void SetZoom(double AZoom);
    void ZoomIn();
    void ZoomOut();
    // The document is made of web pages (CHM): its pages show as text.
    bool IsHtmlDocument() const { return !FPageNames.isEmpty(); }
    // The current page is shown (not still drawing).
    bool IsPageShown() const { return FShownPage == FCurrentPage && FCurrentPage > 0; }
    QImage PageImage() const { return FPageImage; }
    TDocHtmlView *HtmlView() const { return FHtmlView; }
    QToolBar *PageBar() const { return FPageBar; }
    // Prints every page (of a document of web pages: the page shown);
    // OnPrinted tells how it went.
    void Print(std::unique_ptr<QPrinter> APrinter) override;
    void SetDarkPages(bool ADark) override;
    bool DarkPages() const { return FDarkPages; }
    // The picture of the page as it shows (inverted with dark pages).
    QPixmap ShownPagePixmap() const;

Q_SIGNALS:
    void OnPageChanged(int APage);
    void OnPageShown(int APage);

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreatePageBar();
    void Opened(const TDocOpened &AOpened);
    void GiveUpReading();
    void GiveUpDrawing();
    void LoadFailed(const QString &AError);
    void RequestPage();
    void PageRendered(const TDocRendered &ARendered);
    void ShowMessage(const QString &AText);
    void UpdatePageBar();
    void ShowPageImage();
    void FollowLink(const QUrl &AUrl);
    bool HandleKey(QKeyEvent *AEvent, bool AAtTop, bool AAtBottom);

    QToolBar *FPageBar = nullptr;
    QAction *FActFirst = nullptr;
    QAction *FActPrev = nullptr;
    QAction *FActNext = nullptr;
    QAction *FActLast = nullptr;
    QAction *FActFit = nullptr;
    QAction *FActZoomIn = nullptr;
    QAction *FActZoomOut = nullptr;
    QAction *FActActualSize = nullptr;
    QSpinBox *FPageBox = nullptr;
    QLabel *FPageCountLabel = nullptr;
    QStackedWidget *FStack = nullptr;
    QLabel *FMessage = nullptr;
    QScrollArea *FScroll = nullptr;
    QLabel *FPageLabel = nullptr;
    TDocHtmlView *FHtmlView = nullptr;

    std::shared_ptr<TDocSession> FSession;
    // Results of an earlier document are dropped by this count.
    quint64 FGeneration = 0;
    bool FLoading = false;
    int FReadingTimeLimitMs = 60000;
    int FDrawingTimeLimitMs = 60000;
    // Counts the pages asked to be drawn: a give-up names the drawing it ends.
    quint64 FDrawing = 0;
    bool FRendering = false;
    bool FRenderAgain = false;
    QString FFilePath;
    QString FLastError;
    int FPageCount = 0;
    QStringList FPageNames;
    int FCurrentPage = 0;
    int FShownPage = 0;
    QString FShownName;
    QString FPendingAnchor;
    double FZoom = 1.0;
    bool FFitWidth = true;
    QImage FPageImage;
    bool FDarkPages = false;
};

} // namespace viewer

// The document mode's library entry (uViewerModes.h): a document view, a
// child of AParent.
extern "C" viewer::TDocView *qm_viewer_make_doc_view(QWidget *AParent);
