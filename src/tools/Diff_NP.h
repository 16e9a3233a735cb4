#pragma once

#include "tools/DiffTypes.h"

#include <memory>
#include <vector>

namespace tools {

// The O(NP) algorithm of Wu, Manber, Myers and Miller, searching from both
// ends at once and driven by an explicit stack of pending ranges instead of
// recursion.
class TNPDiff : public TDiffEngine {
public:
    explicit TNPDiff(QObject *owner = nullptr);

    // Character comparison; with bIgnoreCase two characters match when their
    // lower-case forms are equal. False when already running or cancelled.
    bool Execute(const QString &s1, const QString &s2, bool bIgnoreCase);
    // Comparison of two value lists by equality; a confirm function, when
    // given, decides about values that are equal.
    bool Execute(const QList<quint32> &alist1, const QList<quint32> &alist2, const TItemsMatch &confirm = {});

private:
    struct TDiffRange {
        qint32 offset1;
        qint32 offset2;
        qint32 len1;
        qint32 len2;
    };

    template <class TSeq>
    bool Run(const TSeq &seq);
    template <class TSeq>
    void DiffRange(const TSeq &seq, TDiffRange range);

    std::vector<TDiffRange> FDiffList;
    std::unique_ptr<qint32[]> DiagBufferF;
    std::unique_ptr<qint32[]> DiagBufferB;
};

} // namespace tools
