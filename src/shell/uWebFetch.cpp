/*
 * Decides which addresses may be read and builds requests that keep to them across redirects.
 * FetchRequest does not test its address, so a caller asks IsAllowedFetchAddress first and then
 * passes the reply to FollowAllowedRedirects; under the user-verified policy a redirect waits for
 * redirectAllowed. OpenWebLink stands apart from this and hands links to the desktop.
 */
#include "shell/uWebFetch.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkReply>

namespace shell {

namespace {

// A server that sends nothing for this long is given up.
constexpr int TransferTimeoutMs = 30000;

bool IsLoopbackHost(const QString &Host)
{
    if (Host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses; other host names give a null address and are refused without
    // a lookup.
    const QHostAddress address(Host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool IsAllowedFetchAddress(const QUrl &Url)
{
    if (!Url.isValid() || Url.host().isEmpty())
        return false;
    if (Url.scheme() == QLatin1String("https"))
        return true;
    return Url.scheme() == QLatin1String("http") && IsLoopbackHost(Url.host());
}

QNetworkRequest FetchRequest(const QUrl &Url)
{
    QNetworkRequest request(Url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quillenmark/" QM_VERSION));
    return request;
}

void FollowAllowedRedirects(QNetworkReply *Reply)
{
    QObject::connect(Reply, &QNetworkReply::redirected, Reply, [Reply](const QUrl &Target) {
        // A relative target such as "/new.xml" takes scheme and host from the current address
        // before it is tested.
        if (IsAllowedFetchAddress(Reply->url().resolved(Target)))
            Q_EMIT Reply->redirectAllowed();
        else
            Reply->abort();
    });
}

bool OpenWebLink(const QUrl &Url)
{
    if (!Url.isValid() || (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(Url);
}

} // namespace shell
