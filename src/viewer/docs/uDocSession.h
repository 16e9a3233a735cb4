#pragma once

#include "viewer/docs/uDocReader.h"

#include <QFuture>

#include <memory>
#include <mutex>

class QPrinter;

namespace viewer {

struct TDocOpened {
    // The reason the document cannot be shown, naming the file; empty when
    // it can.
    QString Error;
    int PageCount = 0;
    QStringList PageNames;
};

// How large a page is drawn: as wide as FitWidth pixels when FitWidth > 0,
// else at Zoom times the screen's ScreenDpi.
struct TDocScale {
    double FitWidth = 0;
    double Zoom = 1.0;
    double ScreenDpi = 96.0;
};

struct TDocRendered {
    TDocPage Page;
    // The zoom the page was drawn at (for a fitted page: the fit's).
    double Zoom = 1.0;
};

// One document read on workers: its reader is called by one job at a time,
// never on the GUI thread. The view holds the session; each job holds it
// too, so a view that goes while a page is drawn leaves the job to finish
// and the reader to close after it.
class TDocSession : public std::enable_shared_from_this<TDocSession> {
public:
    static std::shared_ptr<TDocSession> Create();

    QFuture<TDocOpened> Open(const QString &FileName);
    QFuture<TDocRendered> Render(int Index, const TDocScale &Scale);
    // Every page on the printer, painted by the worker; false when nothing
    // could be printed.
    QFuture<bool> Print(std::shared_ptr<QPrinter> Printer);

    // The same, on the calling thread (the fuzz harnesses and the jobs).
    static TDocOpened OpenReader(TDocReader &Reader, const QString &FileName);
    static TDocRendered RenderWith(TDocReader &Reader, int Index, const TDocScale &Scale);

private:
    TDocSession() = default;

    std::mutex FMutex;
    std::unique_ptr<TDocReader> FReader;
};

} // namespace viewer
