/*
 * Downloads a feed, parses it on a worker thread and keeps the entries for readers on the
 * fetcher's own thread. StartFetch hands the reply body to ReadBody, which runs ParseRSSFeed
 * through QtConcurrent and stores the result when the watcher reports back. FetchCompleted is
 * emitted on success alone; a failure just ends the running state, and the same fetcher does not
 * try again.
 */
#include "shell/uRSSFeed.h"

#include "shell/uWebFetch.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

namespace shell {

namespace {

// Read and written without a lock, so the fetcher has to be made and freed on one thread.
TRSSFeedFetcher *Instance = nullptr;

// The "title", "link" and "pubDate" of one item; the reader stands on the
// item's start and ends on its end.
TRSSFeedEntryRec ReadItem(QXmlStreamReader &Xml)
{
    TRSSFeedEntryRec entry;
    while (Xml.readNextStartElement()) {
        // The name is a view into the reader's data, so the target field is picked before the
        // reader moves on.
        const QStringView name = Xml.name();
        QByteArray *field = name == u"title" ? &entry.Title
                          : name == u"link"  ? &entry.Link
                          : name == u"pubDate" ? &entry.PubDate
                                               : nullptr;
        // Unknown children are read as well, which carries the reader past them to their end tag.
        // Markup inside a field is flattened to its text instead of raising an error, and a
        // repeated field keeps its last text.
        const QByteArray text = Xml.readElementText(QXmlStreamReader::IncludeChildElements).toUtf8();
        if (field)
            *field = text;
    }
    return entry;
}

} // namespace

std::optional<TRSSFeedRec> ParseRSSFeed(const QByteArray &Body)
{
    if (Body.isEmpty())
        return std::nullopt;
    TRSSFeedRec entries;
    QXmlStreamReader xml(Body);
    if (xml.readNextStartElement()) {
        // Further channels are skipped. A well-formed document without a channel gives an empty
        // list, not nullopt.
        bool channelRead = false;
        while (xml.readNextStartElement()) {
            if (xml.name() != u"channel" || channelRead) {
                xml.skipCurrentElement();
                continue;
            }
            channelRead = true;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"item")
                    entries.append(ReadItem(xml));
                else
                    xml.skipCurrentElement();
            }
        }
    }
    // The whole document must be well-formed, as a document loader demands.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    // Entries gathered before the error are dropped too: three good items followed by a broken tag
    // give nullopt.
    if (xml.hasError())
        return std::nullopt;
    return entries;
}

TRSSFeedFetcher *TRSSFeedFetcher::RSSFetchInstance(const QString &strUrl)
{
    if (!Instance)
        Instance = new TRSSFeedFetcher(strUrl);
    return Instance;
}

void TRSSFeedFetcher::FreeInstance()
{
    delete Instance;
}

TRSSFeedFetcher::TRSSFeedFetcher(const QString &Url)
    : FUrl(QUrl(Url))
{
}

TRSSFeedFetcher::~TRSSFeedFetcher()
{
    // Clearing the pointer here lets the next RSSFetchInstance call build a new fetcher after
    // FreeInstance.
    if (Instance == this)
        Instance = nullptr;
}

void TRSSFeedFetcher::StartFetch()
{
    if (FStarted)
        return;
    // Set before the address check, so a refused address also uses up the single attempt.
    FStarted = true;
    if (!IsAllowedFetchAddress(FUrl))
        return;
    // Covers the download as well as the parsing on the worker.
    FIsThreadRunning = true;
    FNetwork = new QNetworkAccessManager(this);
    QNetworkReply *reply = FNetwork->get(FetchRequest(FUrl));
    FollowAllowedRedirects(reply);
    // Stops an oversized download while it is still arriving. The abort finishes the reply with an
    // error, so the handler below passes on an empty body.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 Received, qint64) {
        if (Received > MaxRSSFeedSize)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        ReadBody(body);
    });
}

// The document is read on a worker; a failure leaves the fetch never
// completed, which keeps the news items hidden.
void TRSSFeedFetcher::ReadBody(const QByteArray &Body)
{
    // The finished body is measured again, independently of the progress reports. Exactly 1048576
    // bytes are still accepted.
    if (Body.isEmpty() || Body.size() > MaxRSSFeedSize) {
        FIsThreadRunning = false;
        return;
    }
    auto *watcher = new QFutureWatcher<std::optional<TRSSFeedRec>>(this);
    // Connected before setFuture, so a parse that ends quickly cannot finish unnoticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const std::optional<TRSSFeedRec> entries = watcher->result();
        FIsThreadRunning = false;
        if (!entries)
            return;
        // The list and the flag are set before the signal, so a connected slot can read FeedItems
        // at once.
        FUpdatedFeedList = *entries;
        FFetchCompleted = true;
        Q_EMIT FetchCompleted();
    });
    // The worker holds its own copy of Body and does not touch the fetcher, which may therefore be
    // deleted while parsing goes on.
    watcher->setFuture(QtConcurrent::run([Body] { return ParseRSSFeed(Body); }));
}

} // namespace shell
