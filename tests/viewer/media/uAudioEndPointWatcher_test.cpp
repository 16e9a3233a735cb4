/*
 * Feeds a watcher of the default audio output with a fake device list and counts how often it
 * reports a change. The watcher must compare ids itself, because the source signals every change
 * of the outputs, even one that leaves the default as it was. A second test runs it on the
 * machine's real outputs.
 */
#include "viewer/media/uAudioEndPointWatcher.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

class TFakeDevices : public IAudioDeviceSource {
public:
    QByteArray DefaultOutputId() const override { return FDefault; }
    void Change(const QByteArray &NewDefault)
    {
        FDefault = NewDefault;
        Q_EMIT OutputsChanged();
    }

private:
    // The first step names this same id again, which is why it expects no change.
    QByteArray FDefault = "speakers";
};

TEST(AudioDevicesWatcher, OnlyANewDefaultOutputCounts)
{
    auto owned = std::make_unique<TFakeDevices>();
    // Kept aside because the watcher takes ownership in the next statement; it is valid as long as
    // the watcher lives.
    TFakeDevices *devices = owned.get();
    TAudioDevicesWatcher watcher(nullptr, std::move(owned));
    QSignalSpy changed(&watcher, &TAudioDevicesWatcher::OnDefaultDeviceChangedEvent);
    struct Step {
        const char *newDefault;
        int changesSoFar;
    };
    // An output added or removed with the same default changes nothing.
    for (const Step &step : {Step{"speakers", 0}, Step{"headphones", 1}, Step{"headphones", 1}, Step{"speakers", 2}}) {
        devices->Change(step.newDefault);
        EXPECT_EQ(changed.size(), step.changesSoFar) << step.newDefault;
    }
}

TEST(AudioDevicesWatcher, SystemOutputsCanBeWatched)
{
    // Whatever outputs this machine has (often none), watching them works.
    TAudioDevicesWatcher watcher;
    QSignalSpy changed(&watcher, &TAudioDevicesWatcher::OnDefaultDeviceChangedEvent);
    EXPECT_TRUE(changed.isValid());
    EXPECT_EQ(changed.size(), 0);
}

} // namespace
