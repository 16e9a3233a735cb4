/*
 * Holds the viewer's toolbars in a nested main window, which supplies moving, hiding and the
 * context menu, and keeps their layout in an ini file. AddRows comes before LoadLayout, because
 * restoring can only place toolbars that are already there. Qt matches them by object name, which
 * is not set here, so the bars must bring one. Failures to load or save are logged and do not
 * leave as ini exceptions.
 */
#include "viewer/uViewerToolBars.h"

#include "foundation/uIniFiles.h"
#include "foundation/uSettingsPaths.h"

#include <QFile>
#include <QLoggingCategory>
#include <QToolBar>

namespace viewer {

namespace {

Q_LOGGING_CATEGORY(lcViewerToolBars, "quillenmark.viewer.toolbars")

constexpr quint32 SaveLockTimeoutMs = 3000;
// The layout's format; a layout of another format is not taken.
constexpr int LayoutVersion = 1;

QString Section()
{
    return QLatin1String(ViewerToolBarsSection);
}

} // namespace

TViewerToolBars::TViewerToolBars(QWidget *Parent)
    : QMainWindow(Parent)
{
    // A main window is a window of its own whatever its flags at birth;
    // this one is a part of the frame.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("dckViewerToolbars"));
}

void TViewerToolBars::AddRows(const QList<std::pair<QToolBar *, QString>> &Bars)
{
    for (const auto &[bar, title] : Bars) {
        // A break goes before each bar but the first, so three bars give three rows and no empty
        // one on top.
        if (!findChildren<QToolBar *>(Qt::FindDirectChildrenOnly).isEmpty())
            addToolBarBreak();
        bar->setWindowTitle(title);
        bar->setMovable(true);
        addToolBar(Qt::TopToolBarArea, bar);
    }
}

void TViewerToolBars::LoadLayout(const QString &LayoutFile)
{
    if (!QFile::exists(LayoutFile))
        return;
    try {
        const foundation::TMemIniFile ini(LayoutFile);
        const QByteArray state =
            QByteArray::fromBase64(ini.ReadString(Section(), QStringLiteral("State"), {}).toLatin1());
        // An empty state is passed over in silence. One that restoreState turns down, for example
        // for another LayoutVersion, is logged.
        if (!state.isEmpty() && !restoreState(state, LayoutVersion))
            qCWarning(lcViewerToolBars, "the viewer's toolbar layout in %s is not one this version reads",
                      qUtf8Printable(LayoutFile));
    } catch (const foundation::EIniFileError &error) {
        qCWarning(lcViewerToolBars, "the viewer's toolbar layout was not read: %s", error.what());
    }
}

bool TViewerToolBars::SaveLayout(const QString &LayoutFile, QString *Error) const
{
    QString reason;
    try {
        // A failure to write it, told later, goes to the log as one now.
        const auto logFailure = [](const QString &Message) {
            // Captures nothing, so it can still be called after SaveLayout has returned.
            qCWarning(lcViewerToolBars, "the viewer's toolbar layout was not saved: %s", qUtf8Printable(Message));
        };
        if (const auto ini = foundation::TMemIniFile::OpenForUpdate(LayoutFile, SaveLockTimeoutMs, &reason, logFailure)) {
            ini->WriteString(Section(), QStringLiteral("State"), QString::fromLatin1(saveState(LayoutVersion).toBase64()));
            ini->UpdateFile();
            return true;
        }
    } catch (const foundation::EIniFileError &error) {
        reason = error.Message();
    }
    // Reached both when the file could not be opened for update and when an exception was caught;
    // reason is set from either. On success Error is left untouched.
    qCWarning(lcViewerToolBars, "the viewer's toolbar layout was not saved to %s: %s", qUtf8Printable(LayoutFile),
              qUtf8Printable(reason));
    if (Error)
        *Error = reason;
    return false;
}

QString ToolBarLayoutFile()
{
    // No separator is added, so IniFolder has to end with one.
    return foundation::IniFolder + QLatin1String("QMToolBars.ini");
}

} // namespace viewer
