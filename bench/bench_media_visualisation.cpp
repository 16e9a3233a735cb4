// CPU used while a 48 kHz stereo wave of 4 s plays in real time (audio to a
// clock-synced fakesink, no sound device): "PlaybackOnly" is a bare
// playbin3 with that sink; "WithTapAndRenderer" is the viewer's GStreamer
// back-end, whose audio sink also feeds the analysis tap, with the
// oscilloscope drawing every 40 ms in a waveform mode (0) and a spectrum
// mode (5). cpu_ms_per_s is process CPU time per second of audio.
//
// usage: bench_media_visualisation [--benchmark_filter=...]

#include "viewer/media/uGstMMWrapper.h"
#include "viewer/media/uOscilloscope.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QFile>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cmath>
#include <ctime>
#include <numbers>

using namespace viewer::media;

namespace {

constexpr int Seconds = 4;

// The first call builds the one application object, and later calls return the same one, which is
// not destroyed. QApplication keeps references to argc and argv, so all three objects are static
// and outlive the call.
QApplication &Application()
{
    static int argc = 1;
    static char name[] = "bench_media_visualisation";
    static char *argv[] = {name, nullptr};
    // The platform plugin is chosen while QApplication is constructed, so this has to be set
    // before the line that creates it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM_GST_AUDIO_SINK", "fakesink sync=true");
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

QString Wave()
{
    // Being static, the folder stays until the process ends, so both benchmarks play the same file
    // and only the first call writes it.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone48k.wav"));
    if (QFile::exists(path))
        return path;
    const int rate = 48000;
    const int frames = rate * Seconds;
    // A frame is one 16-bit sample for each of two channels, 4 bytes: 48000 * 4 s = 192000 frames,
    // 768000 bytes.
    QByteArray data(frames * 4, '\0');
    for (int f = 0; f < frames; ++f) {
        const auto left = qint16(9000 * std::sin(2 * std::numbers::pi * 440 * f / rate));
        const auto right = qint16(9000 * std::sin(2 * std::numbers::pi * 3000 * f / rate));
        qToLittleEndian<qint16>(left, data.data() + 4 * f);
        qToLittleEndian<qint16>(right, data.data() + 4 * f + 2);
    }
    QByteArray wave("RIFF");
    const auto u32 = [&](quint32 v) { wave.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { wave.append(reinterpret_cast<const char *>(&v), 2); };
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36, so 768036 here.
    u32(quint32(36 + data.size()));
    wave += "WAVEfmt ";
    u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
    wave += "data";
    u32(quint32(data.size()));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(wave + data);
    return path;
}

double ProcessCpuMs()
{
    // This clock adds up the CPU time of all threads, so GStreamer's streaming threads count,
    // while time spent waiting does not.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void Report(benchmark::State &state, double cpuMs)
{
    state.counters["cpu_ms_per_s"] = cpuMs / Seconds;
}

void PlaybackOnly(benchmark::State &state)
{
    Application();
    gst_init(nullptr, nullptr);
    const QString path = Wave();
    for (auto _ : state) {
        GstElement *player = gst_element_factory_make("playbin3", nullptr);
        // TRUE exposes the unlinked sink pad on the bin, without which playbin3 could not link to
        // it.
        GstElement *sink = gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr);
        gchar *uri = gst_filename_to_uri(path.toUtf8().constData(), nullptr);
        g_object_set(player, "uri", uri, "audio-sink", sink, nullptr);
        g_free(uri);
        // Taken before the state change, so starting the pipeline is part of the measured time.
        const double start = ProcessCpuMs();
        gst_element_set_state(player, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(player);
        // Blocks until the wave ends or fails, at most 60 s; a timeout gives null, hence the check
        // before the unref.
        GstMessage *end = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        Report(state, ProcessCpuMs() - start);
        if (end)
            gst_message_unref(end);
        gst_object_unref(bus);
        // GStreamer requires an element to be in the NULL state before its last reference goes.
        gst_element_set_state(player, GST_STATE_NULL);
        gst_object_unref(player);
    }
}
BENCHMARK(PlaybackOnly)->Iterations(3)->Unit(benchmark::kMillisecond);

void WithTapAndRenderer(benchmark::State &state)
{
    Application();
    const QString path = Wave();
    QWidget window;
    auto *dest = new QWidget(&window);
    TOscilloscope scope;
    scope.resize(157, 91);
    scope.show();
    scope.SetOscilloRenderMode(int(state.range(0)));
    for (auto _ : state) {
        TGstMMWrapper wrapper;
        QEventLoop loop;
        QObject::connect(&wrapper, &TBaseMMWrapper::OnMediaEnded, &loop, &QEventLoop::quit);
        QObject::connect(&wrapper, &TBaseMMWrapper::OnMediaError, &loop, &QEventLoop::quit);
        // The oscilloscope lives across iterations and its count runs on, so the difference is
        // taken.
        const int before = scope.FramesRendered();
        const double start = ProcessCpuMs();
        wrapper.OpenMedia(path, dest);
        scope.SetTap(wrapper.AnalysisTap());
        // With the loop as context, a pending timer dies with it and cannot reach the next
        // iteration.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        Report(state, ProcessCpuMs() - start);
        state.counters["frames_drawn"] = scope.FramesRendered() - before;
        // The oscilloscope outlives this iteration's wrapper, so it lets go of the tap before the
        // wrapper is destroyed.
        scope.SetTap(nullptr);
    }
}
BENCHMARK(WithTapAndRenderer)->Arg(0)->Arg(5)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
