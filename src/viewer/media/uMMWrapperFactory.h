#pragma once

#include "viewer/media/uBaseMMWrapper.h"

#include <QObject>

#include <array>
#include <functional>

namespace viewer::media {

// The handlers a wrapper gets when it is made; a wrapper that is reused
// keeps the ones it was made with.
struct TMMWrapperEvents {
    // Receiver whose lifetime bounds the handlers; the wrapper itself when null.
    QObject *Context = nullptr;
    std::function<void()> OnMediaOpen;
    std::function<void()> OnMediaError;
    std::function<void()> OnMediaEnded;
    std::function<void()> OnMediaMultiAudio;
    std::function<void()> OnMediaSubsFound;
    std::function<void(std::shared_ptr<TSampleRing>)> OnMediaFilterGraphChanged;
};

// Makes a wrapper of one slot; null when this build or machine lacks it.
using TMMWrapperMaker = std::function<TBaseMMWrapper *()>;

// At most one live wrapper per back-end, for one player. Opening with a
// back-end reuses its wrapper; after a successful open the other two are
// freed, after a failed one the chosen wrapper is freed and the others stay.
class TMMWrappers : public QObject {
    Q_OBJECT
public:
    explicit TMMWrappers(QObject *AParent = nullptr);
    ~TMMWrappers() override;

    // The opened wrapper, or null with the reason in AError (when given).
    TBaseMMWrapper *CreateMMWrapper(const QString &APath, QWidget *APanel, TMMSelection ASelection,
                                    const TMMWrapperEvents &AEvents, QString *AError = nullptr);
    TBaseMMWrapper *Wrapper(TMMSelection ASelection) const { return FWrappers[size_t(ASelection)]; }
    // Replaces how a slot's wrapper is made (tests); null restores the
    // built-in back-end.
    void SetMaker(TMMSelection ASelection, TMMWrapperMaker AMaker);
    void FreeWrapper(TMMSelection ASelection);

private:
    TBaseMMWrapper *Make(TMMSelection ASelection) const;

    std::array<QPointer<TBaseMMWrapper>, MMSelectionCount> FWrappers;
    std::array<TMMWrapperMaker, MMSelectionCount> FMakers;
};

// Whether a slot's back-end can run here (its library is present).
bool MMBackEndAvailable(TMMSelection ASelection);

} // namespace viewer::media
