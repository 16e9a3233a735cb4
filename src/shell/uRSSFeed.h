#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The maker's news feed (RSS 2.0): fetched once per process, read on a
// worker, and offered to the main window, which shows its latest posts.
namespace shell {

struct TRSSFeedEntryRec {
    QByteArray Title; // UTF-8
    QByteArray Link;
    QByteArray PubDate;
};
using TRSSFeedRec = QList<TRSSFeedEntryRec>;

// A feed larger than this is not read.
constexpr qint64 MaxRSSFeedSize = 1024 * 1024;

// The items of the root's "channel" child, in document order: the texts of
// each "item"'s "title", "link" and "pubDate" (empty when missing). nullopt
// for an empty body or one that is not well-formed XML; no external entity
// is ever read.
std::optional<TRSSFeedRec> ParseRSSFeed(const QByteArray &Body);

// The process's one fetcher.
class TRSSFeedFetcher : public QObject {
    Q_OBJECT
public:
    // The instance, made on the first call with that address; later calls
    // answer it whatever address they pass.
    static TRSSFeedFetcher *RSSFetchInstance(const QString &strUrl);
    // Frees the instance (at process end, and between tests).
    static void FreeInstance();
    ~TRSSFeedFetcher() override;

    // Starts the one fetch of the process; later calls do nothing. An
    // address that may not be read (see IsAllowedFetchAddress) or a failed
    // fetch is never completed.
    void StartFetch();
    bool IsFetchCompleted() const { return FFetchCompleted; }
    bool IsThreadRunning() const { return FIsThreadRunning; }
    const TRSSFeedRec &FeedItems() const { return FUpdatedFeedList; }

Q_SIGNALS:
    void FetchCompleted();

private:
    explicit TRSSFeedFetcher(const QString &Url);
    void ReadBody(const QByteArray &Body);

    QUrl FUrl;
    TRSSFeedRec FUpdatedFeedList;
    bool FStarted = false;
    bool FFetchCompleted = false;
    bool FIsThreadRunning = false;
    QNetworkAccessManager *FNetwork = nullptr;
};

} // namespace shell
