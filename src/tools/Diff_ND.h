#pragma once

#include "tools/DiffTypes.h"

#include <vector>

namespace tools {

// Myers' O(ND) algorithm in its linear-space form: find a meeting point of
// the searches from both ends, then recurse on the two halves.
class TNDDiff : public TDiffEngine {
public:
    explicit TNDDiff(QObject *owner = nullptr);

    // Character comparison; with bIgnoreCase two characters match when their
    // lower-case forms are equal. False when already running or cancelled.
    bool Execute(const QString &s1, const QString &s2, bool bIgnoreCase);
    // Comparison of two value lists by equality; a confirm function, when
    // given, decides about values that are equal.
    bool Execute(const QList<quint32> &alist1, const QList<quint32> &alist2, const TItemsMatch &confirm = {});

private:
    // The list comparison once the common ends are stripped.
    bool RunLists(const TIntSequences &seq);
    // Compares the ranges left after stripping the common ends; start is
    // where they begin on both sides.
    template <class TSeq>
    bool Run(const TSeq &seq, int start, int len1, int len2);
    template <class TSeq>
    void RecursiveDiff(const TSeq &seq, int offset1, int offset2, int len1, int len2);
    // A range split at a point the search did not prove optimal: its common
    // ends are matched before the search goes on.
    template <class TSeq>
    void DiffPart(const TSeq &seq, int offset1, int offset2, int len1, int len2);
    // Splits the range at the point the searches reached furthest after D
    // steps; false when no point leaves work on both sides.
    template <class TSeq>
    bool SplitAtFurthest(const TSeq &seq, int offset1, int offset2, int len1, int len2, int D);

    std::vector<qint32> FDiagBuffer;
    std::vector<qint32> bDiagBuffer;
};

} // namespace tools
