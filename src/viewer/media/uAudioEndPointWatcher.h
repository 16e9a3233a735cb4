#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QMediaDevices;

// Watches the system's default audio output. Only a change of the default
// output counts: outputs added or removed while the default stays, and any
// change of inputs, are ignored.
namespace viewer {

// Where the watcher learns about outputs; the system's by default, a fake
// one in tests.
class IAudioDeviceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QByteArray DefaultOutputId() const = 0;

Q_SIGNALS:
    void OutputsChanged();
};

class TQtAudioDeviceSource : public IAudioDeviceSource {
    Q_OBJECT
public:
    explicit TQtAudioDeviceSource(QObject *Parent = nullptr);
    QByteArray DefaultOutputId() const override;

private:
    QMediaDevices *FDevices;
};

class TAudioDevicesWatcher : public QObject {
    Q_OBJECT
public:
    // Without a source, the system's outputs are watched.
    explicit TAudioDevicesWatcher(QObject *Parent = nullptr, std::unique_ptr<IAudioDeviceSource> Source = {});

Q_SIGNALS:
    // Queued to the watcher's thread like any signal of a QObject there.
    void OnDefaultDeviceChangedEvent();

private:
    void OutputsChanged();

    std::unique_ptr<IAudioDeviceSource> FSource;
    QByteArray FDefaultOutput;
};

} // namespace viewer
