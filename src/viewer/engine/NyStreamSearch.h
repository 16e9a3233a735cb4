#pragma once

#include "foundation/uPhraseSearch.h"
#include "viewer/engine/NyxCodepages.h"

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace viewer {

enum TNyStreamSearchOption {
    asoCaseSens = 0x01,
    asoWholeWords = 0x02,
    asoBackward = 0x04,
    // Passed through for the text view: where to start, and marking all matches.
    asoFromPage = 0x08,
    asoFromPos = 0x10,
    asoShowAll = 0x20,
};
Q_DECLARE_FLAGS(TNyStreamSearchOptions, TNyStreamSearchOption)

// Called before the first block and after each block without a match;
// clearing continueSearching stops the search, which then finds nothing.
using TNyStreamSearchProgress =
    std::function<void(qint64 currentPos, qint64 maximalPos, bool &continueSearching)>;

// Bytes read at a time; memory use stays near a few times this, whatever the
// file size.
constexpr qint64 NyStreamSearchBlockSize = qint64(1) << 20;

// Finds a text in a file or stream of any size, forward or backward, in any
// engine encoding. Positions and lengths are byte offsets of real characters,
// also in multi-byte code pages.
class TNyStreamSearch {
public:
    TNyStreamSearch();
    ~TNyStreamSearch();
    TNyStreamSearch(const TNyStreamSearch &) = delete;
    TNyStreamSearch &operator=(const TNyStreamSearch &) = delete;

    QString FileName() const { return FFileName; }
    // Opens the file for reading (the stream is owned); raises ENyException
    // when it cannot be opened.
    void SetFileName(const QString &fileName);
    QIODevice *Stream() const { return FStream; }
    // Searches an open, seekable stream the caller keeps.
    void SetStream(QIODevice *stream);
    // Lets go of the file or stream; the saved search stays.
    void CloseSource();

    // Forward: the first match starting at startPos or later. Backward: the
    // last match ending within the character at startPos; startPos 0 means
    // from the end.
    bool FindFirst(const QString &text, qint64 startPos, TNyEncoding encoding,
                   TNyStreamSearchOptions options);
    // The next match after the last one (overlapping allowed), or the one
    // before it when findPrevious turns the saved direction round.
    bool FindNext(bool findPrevious);
    void SaveOptions();
    void RestoreOptions();

    QString SavedText() const { return FSavedText; }
    TNyEncoding SavedEncoding() const { return FSavedEncoding; }
    TNyStreamSearchOptions SavedOptions() const { return FSavedOptions; }
    qint64 FoundStart() const { return FFoundStart; }
    qint64 FoundLength() const { return FFoundLength; }

    void SetOnProgress(TNyStreamSearchProgress handler) { FOnProgress = std::move(handler); }

    using TMatch = foundation::TPhraseMatch;

private:
    struct TSearchCache;

    void CloseOwnedStream();
    void ClearSavedSearch();
    TMatch Search(const QString &text, TNyEncoding encoding, TNyStreamSearchOptions options,
                  qint64 startPos, bool backward, bool continuing);
    bool ReportProgress(qint64 currentPos, qint64 maximalPos);
    bool SetFound(const TMatch &match);

    // The matcher of the last search and the block it read last, so that
    // the next match does not build or read them again.
    std::unique_ptr<TSearchCache> FCache;
    QIODevice *FStream = nullptr;
    std::unique_ptr<QIODevice> FOwnedStream;
    QString FFileName;
    qint64 FFoundStart = -1;
    qint64 FFoundLength = 0;
    qint64 FFoundStep = 0;
    qint64 FSavStart = -1;
    qint64 FSavLen = 0;
    qint64 FSavStep = 0;
    TNyEncoding FSavEnc = 0;
    QString FSavText;
    TNyStreamSearchOptions FSavOpt;
    TNyStreamSearchProgress FOnProgress;
    QString FSavedText;
    TNyEncoding FSavedEncoding = 0;
    TNyStreamSearchOptions FSavedOptions;
};

} // namespace viewer

Q_DECLARE_OPERATORS_FOR_FLAGS(viewer::TNyStreamSearchOptions)
