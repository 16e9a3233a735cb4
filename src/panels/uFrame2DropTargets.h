#pragma once

#include "panels/uDropEffectLookup.h"
#include "platform/ItemIDList.h"

#include <QObject>
#include <QPointer>

class QDropEvent;
class QMimeData;
class QTimer;
class QToolButton;

// The panel frame's drop targets besides its list: the crumb bar, whose
// crumbs take drops into their folders, and the tree and drives buttons,
// which open their pane when a drag rests on them. The TFrame2 members
// that launch the operations are defined in uFrame2DropTargets.cpp.
namespace panels {

class TFrame2;

// How long a drag rests on a pane button before the pane opens.
constexpr int SpringLoadedPaneDelayMs = 2000;

class TFrame2DropTargets : public QObject {
    Q_OBJECT
public:
    // Becomes a child of Frame and watches its crumb bar and pane buttons.
    explicit TFrame2DropTargets(TFrame2 *Frame);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // A pane button that opens its pane once a drag rested on it.
    struct TSpringButton {
        QToolButton *Button = nullptr;
        QTimer *Timer = nullptr;
        bool Armed = false;
    };

    void WatchButton(TSpringButton &Spring, QToolButton *Button);
    bool CrumbBarDragEvent(QEvent *Event);
    void CrumbBarDrop(QDropEvent *Event);
    quint32 EffectOnCrumb(const QMimeData *Mime, PCItemIDList Crumb, Qt::KeyboardModifiers Keys);
    bool ButtonDragEvent(TSpringButton &Spring, QEvent *Event);
    void Disarm(TSpringButton &Spring);
    bool PaneOpened(const TSpringButton &Spring) const;
    void OpenPane(TSpringButton &Spring);

    TFrame2 &FFrame;
    TSpringButton FTreeButton;
    TSpringButton FDrivesButton;
    // A crumb shows its answer on the drag's next move.
    TDropEffectLookup FCrumbDropEffects{nullptr};
};

} // namespace panels
