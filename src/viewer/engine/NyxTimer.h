#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace viewer {

// A timer whose handler runs on the thread that owns it (the GUI thread).
// It runs only while enabled, with a non-zero interval and a handler.
class TOldTimer : public QObject {
    Q_OBJECT
public:
    explicit TOldTimer(QObject *owner = nullptr);
    ~TOldTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    quint32 Interval() const { return FInterval; }
    void SetInterval(quint32 interval);
    void SetOnTimer(std::function<void()> handler);

protected:
    virtual void DoTimer();

private:
    void UpdateTimer();
    void TimerFired();

    QTimer FTimer;
    quint32 FInterval = 1000;
    bool FEnabled = true;
    std::function<void()> FOnTimer;
};

} // namespace viewer
