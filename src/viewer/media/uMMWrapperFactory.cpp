/*
 * Keeps at most one media wrapper per back-end slot and decides which of them survive an open.
 * CreateMMWrapper fills an empty slot through Make, links the caller's handlers, then opens the
 * path; the outcome decides which slots FreeWrapper empties. The slots are QPointers, so one reads
 * null once its wrapper is deleted, whoever deleted it.
 */
#include "viewer/media/uMMWrapperFactory.h"

#include "viewer/media/uGstMMWrapper.h"
#include "viewer/media/uQtMMWrapper.h"
#include "viewer/media/uVlcMMWrapper.h"

#include <QWidget>

namespace viewer::media {

namespace {

TBaseMMWrapper *MakeBuiltIn(TMMSelection ASelection)
{
    if (!MMBackEndAvailable(ASelection))
        return nullptr;
    switch (ASelection) {
    case mmselDS:
        return new TGstMMWrapper;
    case mmselWMP9:
        return new TQtMMWrapper;
    case mmselVLC:
        return new TVlcMMWrapper;
    }
    return nullptr;
}

void ConnectEvents(TBaseMMWrapper *AWrapper, const TMMWrapperEvents &AEvents)
{
    QObject *context = AEvents.Context ? AEvents.Context : AWrapper;
    const auto link = [&](auto signal, const std::function<void()> &handler) {
        // Calling an empty std::function throws, so a handler left unset is not connected at all.
        if (handler)
            QObject::connect(AWrapper, signal, context, handler);
    };
    link(&TBaseMMWrapper::OnMediaOpen, AEvents.OnMediaOpen);
    link(&TBaseMMWrapper::OnMediaError, AEvents.OnMediaError);
    link(&TBaseMMWrapper::OnMediaEnded, AEvents.OnMediaEnded);
    link(&TBaseMMWrapper::OnMediaMultiAudio, AEvents.OnMediaMultiAudio);
    link(&TBaseMMWrapper::OnMediaSubsFound, AEvents.OnMediaSubsFound);
    if (AEvents.OnMediaFilterGraphChanged)
        QObject::connect(AWrapper, &TBaseMMWrapper::OnMediaFilterGraphChanged, context,
                         AEvents.OnMediaFilterGraphChanged);
}

} // namespace

bool MMBackEndAvailable(TMMSelection ASelection)
{
    switch (ASelection) {
    case mmselDS:
        return GstBackEndAvailable();
    case mmselWMP9:
        return QtBackEndAvailable();
    case mmselVLC:
        return VlcBackEndAvailable();
    }
    return false;
}

TMMWrappers::TMMWrappers(QObject *AParent)
    : QObject(AParent)
{
}

TMMWrappers::~TMMWrappers()
{
    // Leaves no wrapper for the QObject base to delete as a child after the members are gone; an
    // empty slot deletes null, which does nothing.
    for (QPointer<TBaseMMWrapper> &wrapper : FWrappers)
        delete wrapper.data();
}

void TMMWrappers::SetMaker(TMMSelection ASelection, TMMWrapperMaker AMaker)
{
    // Takes effect the next time the slot is empty; a live wrapper stays in use.
    FMakers[size_t(ASelection)] = std::move(AMaker);
}

TBaseMMWrapper *TMMWrappers::Make(TMMSelection ASelection) const
{
    const TMMWrapperMaker &maker = FMakers[size_t(ASelection)];
    // A maker that returns null does not fall back to the built-in back-end.
    return maker ? maker() : MakeBuiltIn(ASelection);
}

void TMMWrappers::FreeWrapper(TMMSelection ASelection)
{
    QPointer<TBaseMMWrapper> &slot = FWrappers[size_t(ASelection)];
    if (!slot)
        return;
    TBaseMMWrapper *wrapper = slot;
    // Emptied before the wrapper closes, so the slot can take a new wrapper while the old one
    // still waits for its deletion.
    slot = nullptr;
    // It may be in the middle of one of its own events: it goes once the
    // event loop is back, silent and stopped.
    wrapper->disconnect();
    wrapper->SetFullScreen(false);
    wrapper->Close();
    wrapper->deleteLater();
}

TBaseMMWrapper *TMMWrappers::CreateMMWrapper(const QString &APath, QWidget *APanel, TMMSelection ASelection,
                                             const TMMWrapperEvents &AEvents, QString *AError)
{
    QPointer<TBaseMMWrapper> &slot = FWrappers[size_t(ASelection)];
    if (!slot) {
        TBaseMMWrapper *made = Make(ASelection);
        if (!made) {
            if (AError)
                *AError = tr("the media back-end %1 is not available here")
                              .arg(QLatin1String(MMSelectionFriendlyNames[size_t(ASelection)]));
            return nullptr;
        }
        made->setParent(this);
        // Linked only when made: linking again on reuse would run a handler twice for one event.
        ConnectEvents(made, AEvents);
        slot = made;
    }
    TBaseMMWrapper *wrapper = slot;
    bool opened = false;
    QString error;
    try {
        opened = wrapper->OpenMedia(APath, APanel);
        error = wrapper->LastError();
    } catch (const std::exception &failure) {
        // An exception leaves opened false and so takes the same path as a refused open.
        error = QString::fromUtf8(failure.what());
    }
    if (!opened) {
        if (AError)
            *AError = error;
        FreeWrapper(ASelection);
        return nullptr;
    }
    // Opening with mmselWMP9 (1) frees slots 0 and 2; FreeWrapper returns at once for an empty
    // one.
    for (int other = 0; other < MMSelectionCount; ++other)
        if (other != ASelection)
            FreeWrapper(TMMSelection(other));
    return wrapper;
}

} // namespace viewer::media
