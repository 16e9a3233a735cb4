#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QTimer;
class QWidget;

namespace panels {

// Raised with the control that was pressed and held.
using TLongPressEvent = std::function<void(QWidget *Control)>;

// Watches a window and everything inside it for a left-button press held
// still for Duration milliseconds (1.5 double-click intervals by default).
// A press that moves beyond the drag distance, or is released before the
// time runs out, is no long press. The tracker only reports; the watched
// widgets see every event as before.
class TLongPressTracker : public QObject {
    Q_OBJECT
public:
    // Watches AOwner when it is a widget.
    explicit TLongPressTracker(QObject *AOwner);
    ~TLongPressTracker() override;

    quint32 Duration() const;
    void SetDuration(quint32 Value);
    QWidget *Form() const { return FForm; }
    void SetForm(QWidget *Value);

    TLongPressEvent OnLongPress;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void WatchTree(QWidget *Widget, bool Watch);
    void StartPress(const QPoint &GlobalPos);
    void TimerFired();

    QPointer<QWidget> FForm;
    QPointer<QWidget> FChild;
    QPoint FClickPos;
    QPoint FLastPos;
    QTimer *FTimer;
};

} // namespace panels
