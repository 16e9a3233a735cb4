#pragma once

#include "viewer/media/uDisplayRender.h"

#include <QSize>

#include <atomic>
#include <memory>
#include <vector>

namespace viewer::media {

// Samples the audio tap hands from GStreamer's streaming thread to the GUI
// thread without a lock: one writer appends interleaved float frames, one
// reader takes the newest ones. A reader that falls behind loses the oldest
// samples, which a picture of the sound can afford.
class TSampleRing {
public:
    static constexpr size_t Capacity = 1 << 15;

    // Writer side (one thread).
    void Write(const float *ASamples, size_t ACount, int AChannels);
    // Reader side: the newest whole frames, at most AMaxFrames, interleaved;
    // empty when nothing was written since the last read.
    std::vector<float> ReadNewest(size_t AMaxFrames, int &AChannels);

private:
    std::unique_ptr<std::atomic<float>[]> FSamples{new std::atomic<float>[Capacity]};
    std::atomic<quint64> FWritten{0};
    std::atomic<int> FChannels{1};
    quint64 FLastRead = 0;
};

// What the analysers hand the picture: values on the scale MinY..MaxY.
constexpr int AnalyserMaxY = 255;
constexpr int WaveChannelBlock = 8192;
constexpr int SpectrumFftSize = 512;

// Waveform samples of interleaved frames: the first channel's values, then
// (from index 8192) the second channel's, each mapped from -1..1 to
// 0..255. ANumSamples is the number of frames taken.
std::vector<int> AnalyseWaveform(const std::vector<float> &AFrames, int AChannels, int &ANumSamples);
// The magnitude spectrum of the channels' mix, in 0..255 (a decibel scale
// over 80 dB), SpectrumFftSize / 2 values.
std::vector<int> AnalyseSpectrum(const std::vector<float> &AFrames, int AChannels);

// The picture's points from waveform values: one per column of AImage, the
// second channel at AData[8192], or with one channel the first one's value
// minus 5.
TWaveData WaveDataOf(const std::vector<int> &AData, int AChannels, int ANumSamples, int AMaxY, QSize AImage);
// The picture's spectrum values, one per column for which a value was
// delivered, limited to the image height minus 10 and at least 5.
TFFTData FFTDataOf(const std::vector<int> &AData, int AMaxY, QSize AImage);

} // namespace viewer::media
