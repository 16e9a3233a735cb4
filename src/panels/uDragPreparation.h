#pragma once

#include <QObject>

namespace panels {

// The wait between a drag's start and the moment its items exist (copies
// being made out of an archive): the pointer shows the program is busy
// while the button stays held. Releasing the button, or Esc, ends the wait:
// the drag then does not start.
class TDragPreparation : public QObject {
public:
    TDragPreparation() = default;
    ~TDragPreparation() override;
    TDragPreparation(const TDragPreparation &) = delete;
    TDragPreparation &operator=(const TDragPreparation &) = delete;

    void Begin();
    bool Waiting() const { return FWaiting; }
    // The items are ready: true when the user still holds the button, so
    // the drag may start.
    bool End();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void StopWatching();

    bool FWaiting = false;
    bool FHeld = false;
};

} // namespace panels
