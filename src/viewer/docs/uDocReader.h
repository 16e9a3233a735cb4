#pragma once

#include "viewer/uDocView.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;

// The readers of the document view: one per library, each reading one
// document. A reader is not thread-safe; the view calls it from one worker
// at a time (uDocSession).
namespace viewer {

// One page as a reader gives it: a picture, or, for a document made of web
// pages, the page's HTML with the files it refers to.
struct TDocPage {
    int Index = -1;
    QImage Image;
    QString Html;
    // The page's own name in the document (web pages only).
    QString Name;
    // The bytes of each file the page refers to, under the reference as the
    // page writes it. Nothing else is ever loaded for the page.
    QHash<QString, QByteArray> Resources;
    // Why the page cannot be shown; empty when it can.
    QString Error;
};

class TDocReader {
public:
    virtual ~TDocReader() = default;
    // Reads the file. The reason it cannot be shown (with no file name: the
    // caller adds it), or empty.
    virtual QString Open(const QString &FileName) = 0;
    virtual int PageCount() const = 0;
    // The page's size in points (1/72 inch); empty for pages of HTML.
    virtual QSizeF PageSize(int Index) = 0;
    // The page drawn at Dpi dots per inch (of HTML: its text).
    virtual TDocPage RenderPage(int Index, double Dpi) = 0;
    // The names of the pages, for documents whose pages link to each other
    // by name (web pages); empty otherwise.
    virtual QStringList PageNames() const { return {}; }
};

// A reader for the file's format; null when none is known.
std::unique_ptr<TDocReader> CreateDocReader(const QString &FileName);

// Pages of HTML refer to each other and to their pictures by names
// relative to their own folder ("../x.htm", "/a/b.gif"); a link into a help
// file names the file, then the page after "::". The absolute name inside
// the document, without anchor or query; empty for an address of another
// kind (a web address, mail).
QString ResolveDocReference(const QString &PagePath, const QString &Reference);

// A page drawn larger than this many pixels on a side is drawn smaller.
constexpr double MaxPageSide = 8192.0;
constexpr double PointsPerInch = 72.0;
// The resolution at which a page of that size in points stays within
// MaxPageSide.
double DpiWithinLimit(const QSizeF &Points, double Dpi);

} // namespace viewer
