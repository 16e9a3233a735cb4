/*
 * Builds the path of a help page under the program folder, checks that a file is there and hands
 * its URL to a replaceable opener. Either failure ends in a message that names the path.
 */
#include "tools/uToolHelp.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettingsPaths.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QDesktopServices>

namespace tools {

namespace {

std::function<bool(const QUrl &)> &Opener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

QString HelpPagePath(const QString &Page)
{
    return foundation::AppFolder + QStringLiteral("Help/") + Page;
}

void OpenHelpPage(QWidget *Owner, const QString &Page)
{
    const QString path = HelpPagePath(Page);
    if (!platform::IsFilePath(path)) {
        foundation::ShowErrorMessage(Owner, QStringLiteral("The help page \"%1\" is missing.").arg(path));
        return;
    }
    if (!Opener()(platform::FileUrlOf(path)))
        foundation::ShowErrorMessage(Owner,
                                     QStringLiteral("No program could open the help page \"%1\".").arg(path));
}

void SetHelpPageOpener(std::function<bool(const QUrl &)> Opener)
{
    // The parameter hides the function of the same name, so the namespace must be written out to
    // reach the stored opener.
    tools::Opener() = std::move(Opener);
}

} // namespace tools
