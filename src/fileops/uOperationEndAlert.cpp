/*
 * Shows a fully configured desktop alert for a finished operation, with a bold header, plain
 * message text and an icon chosen by IsError.
 */
#include "fileops/uOperationEndAlert.h"

#include "fileops/uNotificationPopup.h"

#include <QApplication>
#include <QStyle>

namespace fileops {

namespace {

// The alert stays as long as the progress window's alert always did.
constexpr int AlertDurationMs = 5000;
constexpr int AlertIconSize = 32;

} // namespace

TSpTBXDesktopAlert *ShowOperationEndAlert(QWidget *Owner, const QString &Header, const QString &Text, bool IsError)
{
    auto *alert = new TSpTBXDesktopAlert(Owner);
    // This is a copy, so making it bold leaves the application font used for the message
    // unchanged.
    QFont headerFont = QApplication::font();
    headerFont.setBold(true);
    alert->SetHeaderFont(headerFont);
    alert->SetFont(QApplication::font());
    alert->SetHeaderText(Header);
    alert->SetMessageText(Text);
    const QStyle::StandardPixmap icon = IsError ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
    alert->SetImage(QApplication::style()->standardIcon(icon).pixmap(AlertIconSize, AlertIconSize));
    alert->StyleOptions()->SetDisplayDuration(AlertDurationMs);
    // The alert deletes itself after closing, so the returned pointer must not be used beyond
    // that.
    alert->SetAutoFree(true);
    alert->Execute();
    return alert;
}

} // namespace fileops
