#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QPrinter;

// The document view as the viewer frame sees it: which files it takes, and
// what the frame asks of it. The view itself and its readers live in a
// library loaded when a document is first shown (uViewerModes.h).
namespace viewer {

// The library a document goes to.
enum TDocFormat {
    dfNone,
    dfPdf,           // Poppler
    dfMuPdf,         // MuPDF: XPS, EPUB, MOBI, PalmDoc, FictionBook, comics in ZIP or TAR
    dfDjVu,          // DjVuLibre
    dfChm,           // chmlib
    dfComicArchive,  // the 7-Zip library: comics in 7z (and in any other archive it reads)
};

// By the file name's extension (any case; "fb2.zip" counts as one).
TDocFormat DocFormatOf(const QString &FileName);
// The extensions, without dot, that DocFormatOf knows.
QStringList DocumentExtensions();

// Documents are read on workers: open() returns at once, and OnLoaded or
// OnLoadFailed follows.
class TDocView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Starts reading the file. False at once for an empty name (which
    // closes the document) or one that names no file, with the reason in
    // LastError.
    virtual bool open(const QString &AFileName) = 0;
    virtual void Close() = 0;
    // The document was read (its pages may still be drawing).
    virtual bool IsLoaded() const = 0;
    virtual QString LastError() const = 0;
    // Prints the document; OnPrinted tells how it went.
    virtual void Print(std::unique_ptr<QPrinter> APrinter) = 0;
    // A dark theme shows the pages light on dark, as a reader's night mode
    // does; printing keeps their own colours.
    virtual void SetDarkPages(bool ADark) = 0;

Q_SIGNALS:
    void OnLoaded();
    // The file cannot be shown; Reason names it.
    void OnLoadFailed(const QString &AFileName, const QString &AReason);
    // A link to something outside the document (a web address, mail).
    void OnLinkClicked(const QUrl &AUrl);
    void OnPrinted(bool APrinted);
};

} // namespace viewer
