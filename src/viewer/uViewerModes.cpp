#include "viewer/uViewerModes.h"

#include "platform/ModuleLibrary.h"
#include "viewer/engine/NyViewerMsg.h"

#include <QTimer>

namespace viewer {

std::unique_ptr<TNyViewerModeControl> MakeWebModeControl(QWidget *AParent)
{
    QString error;
    if (const auto make = platform::ModuleEntryAs<TMakeWebModeControlEntry>(WebModeLibrary, MakeWebModeControlEntryName, error))
        return std::unique_ptr<TNyViewerModeControl>(make(AParent));
    // Told from the event loop: the viewer goes on to show the file as text
    // meanwhile, and keeps no pointer across the message.
    QTimer::singleShot(0, AParent, [error] { ShowErrorBox(error, nullptr); });
    return nullptr;
}

TDocView *MakeDocView(QWidget *AParent, QString &Error)
{
    if (const auto make = platform::ModuleEntryAs<TMakeDocViewEntry>(DocViewLibrary, MakeDocViewEntryName, Error))
        return make(AParent);
    return nullptr;
}

TCodeView *MakeCodeView(QWidget *AParent, QString &Error)
{
    if (const auto make = platform::ModuleEntryAs<TMakeCodeViewEntry>(CodeViewLibrary, MakeCodeViewEntryName, Error))
        return make(AParent);
    return nullptr;
}

} // namespace viewer
