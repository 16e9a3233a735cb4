#include "viewer/uViewerModes.h"

#include "platform/ModuleLibrary.h"
#include "viewer/engine/NyViewerMsg.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QTimer>

// Qt's own hook for the context every context of the process shares,
// exported without a public header; the web engine reads it.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace viewer {

void ShareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
}

std::unique_ptr<TNyViewerModeControl> MakeWebModeControl(QWidget *AParent)
{
    ShareOpenGLContexts();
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
