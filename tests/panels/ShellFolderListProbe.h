#pragma once

// The shell-folder model as its tests and its benchmark use it. A receiver
// object stands in for the panel frame: it hands the request manager's
// answers to the model.

#include "foundation/MPThreadManagerQM.h"
#include "panels/clsIShellFolderList.h"

#include <QEvent>
#include <QHash>
#include <QObject>

namespace panels {

using TShellFolderListProbe = TIShellFolderList;

// Counts the answers per request kind and passes each to the model, then
// releases it, as the panel frame does.
class TAnswerReceiver : public QObject {
public:
    TIShellFolderList *Model = nullptr;
    QHash<quint32, int> Answers;

protected:
    bool event(QEvent *Event) override
    {
        if (Event->type() != QEvent::Type(foundation::WM_COMMONTHREADCALLBACK))
            return QObject::event(Event);
        auto &message = static_cast<foundation::TWMThreadRequest &>(*Event);
        ++Answers[message.RequestID];
        if (Model)
            Model->WMCommonThreadCallback(message);
        message.Request->Release();
        return true;
    }
};

} // namespace panels
