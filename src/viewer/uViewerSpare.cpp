#include "viewer/uViewerSpare.h"

#include "viewer/frmQMListerOut.h"

namespace viewer {

namespace {

const QString SpareRequest = QStringLiteral("spare");
const QString HandOverValue = QStringLiteral("handover");

bool IsSwitch(const QString &Argument, const char *Name)
{
    return Argument.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

} // namespace

bool IsSpareCommandLine(const QStringList &Arguments)
{
    return !Arguments.isEmpty() && IsSwitch(Arguments.first(), "-QMViewerSpare");
}

TViewerSpare::TViewerSpare(const QStringList &Arguments, QObject *Parent)
    : QObject(Parent)
{
    if (Arguments.size() != 3 || !IsSpareCommandLine(Arguments) || !Arguments.at(1).startsWith(QLatin1String("QM_"))
        || Arguments.at(2).isEmpty())
        return;
    FServerName = Arguments.at(1);
    FID = Arguments.at(2);
}

bool TViewerSpare::Announce()
{
    if (FServerName.isEmpty())
        return false;
    FClient = new TViewerIPCClient(FServerName, FID, this);
    FClient->Request(SpareRequest, QStringLiteral("ready"),
                     [this](const std::optional<TIPCMessage> &AAnswer) { Answered(AAnswer); });
    return true;
}

void TViewerSpare::Answered(const std::optional<TIPCMessage> &AAnswer)
{
    if (!AAnswer || !AAnswer->Values.value(SpareRequest).toBool()) {
        Q_EMIT Refused();
        return;
    }
    connect(FClient, &TViewerIPCClient::TakeOver, this, &TViewerSpare::HandOver);
    connect(FClient, &TViewerIPCClient::ConnectionLost, this, &TViewerSpare::Abandoned);
    // Left while the answer was awaited: that end was not heard.
    if (!FClient->Connected())
        QMetaObject::invokeMethod(this, &TViewerSpare::Abandoned, Qt::QueuedConnection);
    else
        Q_EMIT Accepted(AAnswer->Values.value(HandOverValue).toBool());
}

void TViewerSpare::HandOver(const QStringList &ViewerArguments)
{
    // Used once: the viewer it becomes opens its own connection, and the
    // end of this one no longer means anything. The client is still
    // delivering this very notice, so it goes later.
    FClient->disconnect(this);
    FClient->deleteLater();
    FClient = nullptr;
    const bool ofThisMainWindow = ViewerArguments.size() == 6 && IsSwitch(ViewerArguments.at(0), "-QMViewerIPC")
                                  && ViewerArguments.at(3) == FServerName;
    Q_EMIT TakeOver(ofThisMainWindow ? ViewerArguments : QStringList());
}

} // namespace viewer
