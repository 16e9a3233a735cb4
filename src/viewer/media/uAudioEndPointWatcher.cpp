/*
 * Remembers the id of the default output and reads it afresh whenever the source reports a change
 * in its outputs, so listeners hear only when that id differs.
 */
#include "viewer/media/uAudioEndPointWatcher.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace viewer {

TQtAudioDeviceSource::TQtAudioDeviceSource(QObject *Parent)
    : IAudioDeviceSource(Parent)
    , FDevices(new QMediaDevices(this))
{
    connect(FDevices, &QMediaDevices::audioOutputsChanged, this, &IAudioDeviceSource::OutputsChanged);
}

QByteArray TQtAudioDeviceSource::DefaultOutputId() const
{
    return QMediaDevices::defaultAudioOutput().id();
}

// FSource is declared before FDefaultOutput, so the source already exists when the first id is
// read from it.
TAudioDevicesWatcher::TAudioDevicesWatcher(QObject *Parent, std::unique_ptr<IAudioDeviceSource> Source)
    : QObject(Parent)
    , FSource(Source ? std::move(Source) : std::make_unique<TQtAudioDeviceSource>())
    , FDefaultOutput(FSource->DefaultOutputId())
{
    connect(FSource.get(), &IAudioDeviceSource::OutputsChanged, this, &TAudioDevicesWatcher::OutputsChanged);
}

void TAudioDevicesWatcher::OutputsChanged()
{
    const QByteArray current = FSource->DefaultOutputId();
    if (current == FDefaultOutput)
        return;
    // Stored before emitting, so a slot that leads back here finds equal ids and causes no second
    // signal.
    FDefaultOutput = current;
    Q_EMIT OnDefaultDeviceChangedEvent();
}

} // namespace viewer
