#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The help pages of the comparison window and the hash tool: HTML files in
// the "Help" folder beside the program, opened in the desktop's browser.
namespace tools {

QString HelpPagePath(const QString &Page);
// Opens the page; says so, naming the file, when it is missing or nothing
// could open it.
void OpenHelpPage(QWidget *Owner, const QString &Page);
// What opens an address: the desktop's handler unless a test sets its own.
void SetHelpPageOpener(std::function<bool(const QUrl &)> Opener);

} // namespace tools
