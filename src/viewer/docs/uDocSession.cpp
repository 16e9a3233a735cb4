/*
 * Runs a document's reader on worker threads. Open, Render and Print each start a job that holds
 * the session alive and locks FMutex for its whole length, so jobs on one session wait for each
 * other. The lock sets no order among waiting jobs, so a caller should have Open's result before
 * it asks for pages. The static functions take no lock.
 */
#include "viewer/docs/uDocSession.h"

#include <QPainter>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

namespace viewer {

std::shared_ptr<TDocSession> TDocSession::Create()
{
    // The constructor is private, out of reach of make_shared; shared_from_this needs a shared
    // owner.
    return std::shared_ptr<TDocSession>(new TDocSession());
}

TDocOpened TDocSession::OpenReader(TDocReader &Reader, const QString &FileName)
{
    TDocOpened opened;
    const QString reason = Reader.Open(FileName);
    if (!reason.isEmpty()) {
        opened.Error = QStringLiteral("The document \"%1\" cannot be shown: %2").arg(FileName, reason);
        return opened;
    }
    opened.PageCount = Reader.PageCount();
    opened.PageNames = Reader.PageNames();
    return opened;
}

TDocRendered TDocSession::RenderWith(TDocReader &Reader, int Index, const TDocScale &Scale)
{
    TDocRendered rendered;
    double dpi = Scale.ScreenDpi * Scale.Zoom;
    if (Scale.FitWidth > 0) {
        const QSizeF size = Reader.PageSize(Index);
        // Pages without a size, such as HTML, keep the dpi of the zoom. A page 612 points wide
        // fitted to 800 pixels gets about 94 dpi.
        if (size.width() > 0)
            dpi = Scale.FitWidth * PointsPerInch / size.width();
    }
    // Neither a dot nor a poster: the reader keeps the page within its
    // largest side too.
    dpi = std::clamp(dpi, 4.0, 4800.0);
    // Worked out after the clamp: a zoom of 0.01 on a 96 dpi screen asks for 0.96 dpi, gets 4 and
    // reports about 0.042.
    rendered.Zoom = dpi / Scale.ScreenDpi;
    rendered.Page = Reader.RenderPage(Index, dpi);
    return rendered;
}

QFuture<TDocOpened> TDocSession::Open(const QString &FileName)
{
    return QtConcurrent::run([self = shared_from_this(), FileName] {
        const std::lock_guard lock(self->FMutex);
        self->FReader = CreateDocReader(FileName);
        if (!self->FReader) {
            TDocOpened opened;
            opened.Error = QStringLiteral("The document \"%1\" cannot be shown: its format is not known.").arg(FileName);
            return opened;
        }
        TDocOpened opened = OpenReader(*self->FReader, FileName);
        // A reader that failed to open is dropped, so Render reports a closed document and Print
        // returns false.
        if (!opened.Error.isEmpty())
            self->FReader.reset();
        return opened;
    });
}

QFuture<TDocRendered> TDocSession::Render(int Index, const TDocScale &Scale)
{
    return QtConcurrent::run([self = shared_from_this(), Index, Scale] {
        const std::lock_guard lock(self->FMutex);
        if (!self->FReader) {
            TDocRendered rendered;
            rendered.Page.Index = Index;
            rendered.Page.Error = QStringLiteral("the document is closed.");
            return rendered;
        }
        return RenderWith(*self->FReader, Index, Scale);
    });
}

QFuture<bool> TDocSession::Print(std::shared_ptr<QPrinter> Printer)
{
    return QtConcurrent::run([self = shared_from_this(), Printer] {
        const std::lock_guard lock(self->FMutex);
        if (!self->FReader)
            return false;
        QPainter painter;
        if (!painter.begin(Printer.get()))
            return false;
        const QRect area = painter.viewport();
        bool printed = false;
        for (int index = 0; index < self->FReader->PageCount(); ++index) {
            const TDocPage page = self->FReader->RenderPage(index, Printer->resolution());
            // Pages without a picture, HTML or unreadable, are skipped and leave no blank sheet.
            if (page.Image.isNull())
                continue;
            // The painter starts on the first sheet, so a new one is asked for only once something
            // has been printed.
            if (printed && !Printer->newPage())
                return false;
            // Fills the area as far as the page's shape allows: 500 x 1000 in 2000 x 3000 becomes
            // 1500 x 3000.
            const QSize fitted = page.Image.size().scaled(area.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRect(area.topLeft(), fitted), page.Image);
            printed = true;
        }
        return painter.end() && printed;
    });
}

} // namespace viewer
