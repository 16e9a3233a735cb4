/*
 * Picks the reader that suits a file's format, and holds the link and resolution arithmetic that
 * readers share.
 */
#include "viewer/docs/uDocReader.h"

#include "viewer/docs/uChmReader.h"
#include "viewer/docs/uComicArchiveReader.h"
#include "viewer/docs/uDjVuReader.h"
#include "viewer/docs/uMuPdfReader.h"
#include "viewer/docs/uPopplerReader.h"

#include <QUrl>

#include <algorithm>

namespace viewer {

// The reader comes back unopened; its Open still has to be called.
std::unique_ptr<TDocReader> CreateDocReader(const QString &FileName)
{
    switch (DocFormatOf(FileName)) {
    case dfPdf:
        return std::make_unique<TPopplerReader>();
    case dfMuPdf:
        return std::make_unique<TMuPdfReader>(TMuPdfReader::MagicOf(FileName));
    case dfDjVu:
        return std::make_unique<TDjVuReader>();
    case dfChm:
        return std::make_unique<TChmReader>();
    case dfComicArchive:
        return std::make_unique<TComicArchiveReader>();
    case dfNone:
        break;
    }
    return nullptr;
}

QString ResolveDocReference(const QString &PagePath, const QString &Reference)
{
    QString reference = Reference.trimmed();
    const qsizetype inner = reference.indexOf(QLatin1String("::"));
    // What stands before "::" is dropped, whatever its scheme.
    if (inner >= 0)
        reference = reference.mid(inner + 2);
    else if (QUrl(reference).scheme().size() > 1)
        return {};
    const QUrl base(QStringLiteral("doc://document") + (PagePath.startsWith(u'/') ? PagePath : u'/' + PagePath));
    // From "/a/b.htm", "../x.htm" becomes "/x.htm".
    const QUrl resolved = base.resolved(QUrl(reference));
    // "//other/x" keeps the scheme but changes the host, so it is refused here.
    if (resolved.scheme() != QLatin1String("doc") || resolved.host() != QLatin1String("document"))
        return {};
    return resolved.path();
}

double DpiWithinLimit(const QSizeF &Points, double Dpi)
{
    // For 720 x 1080 points at 800 dpi the longer side would be 12000 pixels, so the result is
    // about 546 dpi.
    const double longest = std::max(Points.width(), Points.height()) / PointsPerInch * Dpi;
    return longest > MaxPageSide ? Dpi * MaxPageSide / longest : Dpi;
}

} // namespace viewer
