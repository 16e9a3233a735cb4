#pragma once

#include <QString>

// The main window's Help commands (the about box, the update check) and its
// news items: the latest posts of the maker's feed, beside the menu bar and
// in the Help menu. Every idle pass gives the automatic update check and
// the news feed their turn.
namespace shell {

class TfrmMainGui;

// The address of the news feed (settings key NewsFeedURL of section
// AutoUpdate); empty turns the news off.
extern QString NewsFeedURL;
// The maker's pages the Help menu opens (keys WebSiteDoc, WebSiteChangeLog,
// WebSiteDonate, WebSiteReport and WebSite of section AutoUpdate); an
// empty one leaves its item saying that no address is set.
extern QString QMWebSiteDoc;
extern QString QMWebSiteReport;
// Reads the web addresses from the settings file; the window does it at
// its first idle pass, once its settings are loaded.
void ReadWebAddresses(const QString &IniPath);
// Stores both addresses (the update description's and the news feed's) in
// the settings file; false with the reason in Error when it cannot be
// written. A changed news address is read at the next start (the feed is
// fetched once per process).
bool WriteWebAddresses(const QString &IniPath, const QString &VersionInfoURL, const QString &FeedURL, QString *Error);
// Why Address cannot be one of the maker's addresses (named by What);
// empty when it can: empty (the check is off), or https.
QString WebAddressProblem(const QString &Address, const QString &What);

// At most this many posts are offered.
constexpr int MaxNewsItems = 7;

void CreateHelpCommands(TfrmMainGui &Window);
void ApplyHelpCommandTexts(TfrmMainGui &Window);
// The idle turn: the automatic update check (unless set to never) and the
// news items, built once when the feed has been read, hidden while the
// option is off.
void HelpCommandsIdle(TfrmMainGui &Window);

} // namespace shell
