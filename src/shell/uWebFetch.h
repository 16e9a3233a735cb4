#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkReply;

// What the update check and the news feed share about reading the maker's
// web site: which addresses may be read, how a request is made, and how a
// link from there is opened.
namespace shell {

// An https address; plain http only to this computer (127.0.0.1, ::1,
// localhost), where no one on the way can change the answer.
bool IsAllowedFetchAddress(const QUrl &Url);
// A GET request that follows only redirects IsAllowedFetchAddress accepts
// (see FollowAllowedRedirects) and gives up when the transfer stalls.
QNetworkRequest FetchRequest(const QUrl &Url);
// Lets the reply follow a redirect to an allowed address and aborts it on
// any other.
void FollowAllowedRedirects(QNetworkReply *Reply);
// Opens an http or https link in the desktop's browser; any other scheme
// (file:, a program path, ...) is refused and answers false.
bool OpenWebLink(const QUrl &Url);

} // namespace shell
