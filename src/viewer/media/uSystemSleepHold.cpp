/*
 * Takes and releases a sleep inhibitor in tasks on a worker thread, which share one
 * TSleepHoldState, so that state can outlive the TSystemSleepHold that queued them.
 */
#include "viewer/media/uSystemSleepHold.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <optional>

namespace viewer::media {

struct TSleepHoldState {
    std::unique_ptr<platform::SleepInhibitor> Inhibitor;
    std::optional<quint32> Cookie;
};

namespace {

QThreadPool &sleepWorker()
{
    static QThreadPool pool;
    // With one thread the tasks run in the order queued, so a release starts after its hold has
    // finished.
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

TSystemSleepHold::TSystemSleepHold(TMaker AMaker)
    : FMaker(std::move(AMaker))
{
}

TSystemSleepHold::~TSystemSleepHold()
{
    AllowSystemSleep();
}

void TSystemSleepHold::PreventSystemSleep()
{
    if (FHold)
        return;
    FHold = std::make_shared<TSleepHoldState>();
    FHold->Inhibitor = FMaker ? FMaker() : platform::CreateSessionBusSleepInhibitor();
    const QString application = QCoreApplication::applicationName();
    sleepWorker().start([hold = FHold, application] {
        quint32 cookie = 0;
        // A refused request leaves Cookie empty, and the release then has nothing to undo.
        if (hold->Inhibitor && hold->Inhibitor->Inhibit(application, QStringLiteral("Playing media"), cookie))
            hold->Cookie = cookie;
    });
}

void TSystemSleepHold::AllowSystemSleep()
{
    if (!FHold)
        return;
    sleepWorker().start([hold = std::move(FHold)] {
        if (hold->Cookie)
            hold->Inhibitor->UnInhibit(*hold->Cookie);
        hold->Cookie.reset();
    });
    FHold = nullptr;
}

} // namespace viewer::media
