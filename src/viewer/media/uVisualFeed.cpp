/*
 * Passes the newest audio samples from a writer to a reader and turns them into data for waveform
 * and spectrum pictures. TSampleRing::Write appends interleaved samples, and ReadNewest takes
 * whole frames from the end. AnalyseWaveform and AnalyseSpectrum scale such frames to
 * 0..AnalyserMaxY, and WaveDataOf and FFTDataOf thin the result to one entry per pixel column of
 * the image.
 */
#include "viewer/media/uVisualFeed.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace viewer::media {

void TSampleRing::Write(const float *ASamples, size_t ACount, int AChannels)
{
    // ReadNewest divides by the stored count, so a count below 1 must not get in.
    if (AChannels < 1)
        return;
    quint64 written = FWritten.load(std::memory_order_relaxed);
    for (size_t i = 0; i < ACount; ++i)
        FSamples[(written + i) % Capacity].store(ASamples[i], std::memory_order_relaxed);
    FChannels.store(AChannels, std::memory_order_relaxed);
    written += ACount;
    // Stored last with release order, which pairs with the acquire in ReadNewest: a reader that
    // sees the new count sees the samples up to it. The separate load and store of the counter
    // allow for one writer only.
    FWritten.store(written, std::memory_order_release);
}

std::vector<float> TSampleRing::ReadNewest(size_t AMaxFrames, int &AChannels)
{
    const quint64 written = FWritten.load(std::memory_order_acquire);
    AChannels = FChannels.load(std::memory_order_relaxed);
    if (written == FLastRead)
        return {};
    FLastRead = written;
    const size_t channels = size_t(AChannels);
    // At most half the ring is read, which leaves the writer the other half to fill before it
    // reaches these samples.
    const size_t available = size_t(std::min<quint64>(written, Capacity / 2)) / channels;
    const size_t frames = std::min(AMaxFrames, available);
    // Whole frames only: the writer appends whole frames.
    const quint64 first = written - frames * channels;
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = FSamples[(first + i) % Capacity].load(std::memory_order_relaxed);
    return samples;
}

namespace {

int ToScale(float ASample)
{
    const float clamped = std::clamp(ASample, -1.0f, 1.0f);
    // -1 gives 0, silence the middle and 1 gives AnalyserMaxY.
    return int(std::lround((clamped + 1.0f) * 0.5f * AnalyserMaxY));
}

// Transforms in place by radix 2, so the length must be a power of two. The first loop puts the
// entries into bit-reversed order, and its i < j keeps a pair from being swapped back: of 8
// entries, 1 swaps with 4 and 3 with 6. The second joins ever longer halves.
void Fft(std::vector<std::complex<float>> &AData)
{
    const size_t n = AData.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(AData[i], AData[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const float angle = -2.0f * std::numbers::pi_v<float> / float(length);
        const std::complex<float> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> even = AData[start + k];
                const std::complex<float> odd = AData[start + k + length / 2] * w;
                AData[start + k] = even + odd;
                AData[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

} // namespace

std::vector<int> AnalyseWaveform(const std::vector<float> &AFrames, int AChannels, int &ANumSamples)
{
    const int channels = std::max(AChannels, 1);
    const int frames = std::min(int(AFrames.size()) / channels, WaveChannelBlock);
    ANumSamples = frames;
    // One block per channel, left then right, two at most. Entries past the given frames stay at
    // the middle, the level of silence.
    std::vector<int> data(size_t(WaveChannelBlock) * size_t(std::min(channels, 2)), AnalyserMaxY / 2);
    for (int f = 0; f < frames; ++f) {
        data[size_t(f)] = ToScale(AFrames[size_t(f * channels)]);
        if (channels >= 2)
            data[size_t(WaveChannelBlock + f)] = ToScale(AFrames[size_t(f * channels + 1)]);
    }
    return data;
}

std::vector<int> AnalyseSpectrum(const std::vector<float> &AFrames, int AChannels)
{
    const size_t channels = size_t(std::max(AChannels, 1));
    const size_t frames = AFrames.size() / channels;
    std::vector<std::complex<float>> data(SpectrumFftSize);
    const size_t first = frames > size_t(SpectrumFftSize) ? frames - SpectrumFftSize : 0;
    for (size_t f = first; f < frames; ++f) {
        float mix = 0;
        for (size_t c = 0; c < channels; ++c)
            mix += AFrames[f * channels + c];
        // A Hann window keeps one tone from smearing over every bar.
        const size_t k = f - first;
        const float window = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * float(k) / (SpectrumFftSize - 1));
        data[k] = mix / float(channels) * window;
    }
    Fft(data);
    std::vector<int> values(SpectrumFftSize / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        // A full-scale sine centred on a bin peaks at a quarter of SpectrumFftSize, since the
        // window halves it and its mirror bin takes half of the rest; the factor brings that to 1,
        // or 0 dB.
        const float magnitude = std::abs(data[i]) * 4.0f / SpectrumFftSize;
        const float decibels = 20.0f * std::log10(std::max(magnitude, 1e-6f));
        // Maps -80..0 dB to 0..AnalyserMaxY: a magnitude of 0.01 is -40 dB and lands at half.
        values[i] = std::clamp(int((decibels + 80.0f) / 80.0f * AnalyserMaxY), 0, AnalyserMaxY);
    }
    return values;
}

TWaveData WaveDataOf(const std::vector<int> &AData, int AChannels, int ANumSamples, int AMaxY, QSize AImage)
{
    TWaveData points(size_t(std::max(AImage.width(), 0)));
    if (AImage.width() <= 0 || AImage.height() <= 0)
        return points;
    const int step = std::max(ANumSamples / AImage.width(), 1);
    const int scale = std::max(AMaxY / AImage.height(), 1);
    const bool stereo = AChannels >= 2 && AData.size() >= size_t(2 * WaveChannelBlock);
    for (int i = 0; i < AImage.width(); ++i) {
        const size_t p = size_t(i * step);
        // Stops at the block's end, so the left trace does not run into the right channel's
        // samples.
        if (p >= size_t(WaveChannelBlock) || p >= AData.size())
            break;
        const int x = AData[p] / scale;
        points[size_t(i)] = QPoint(x, stereo ? AData[p + WaveChannelBlock] / scale : x - 5);
    }
    return points;
}

TFFTData FFTDataOf(const std::vector<int> &AData, int AMaxY, QSize AImage)
{
    TFFTData values(size_t(std::max(AImage.width(), 0)));
    if (AImage.width() <= 0 || AImage.height() <= 0)
        return values;
    const int step = std::max(int(AData.size()) / AImage.width(), 1);
    const int scale = std::max(AMaxY / AImage.height(), 1);
    for (int i = 0; i < AImage.width(); ++i) {
        const size_t index = size_t(i * step);
        if (index >= AData.size())
            break;
        const int v = AData[index] / scale;
        // For a height of 100, 3 is raised to 5 and 95 is cut to 90.
        values[size_t(i)] = v < 5 ? 5 : std::min(v, AImage.height() - 10);
    }
    return values;
}

} // namespace viewer::media
