#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <numbers>

// Sound files made by the tests themselves.
namespace fixtures {

// A 16-bit PCM WAV of a sine tone; a frequency of 0 gives silence.
inline QByteArray ToneWav(int SampleRate, int Channels, int Milliseconds, double Frequency = 440)
{
    const int frames = SampleRate * Milliseconds / 1000;
    QByteArray data(frames * Channels * 2, '\0');
    for (int f = 0; f < frames; ++f) {
        const auto value = qint16(12000 * std::sin(2 * std::numbers::pi * Frequency * f / SampleRate));
        for (int c = 0; c < Channels; ++c)
            qToLittleEndian<qint16>(value, data.data() + 2 * (f * Channels + c));
    }
    QByteArray wave;
    const auto u32 = [&](quint32 v) { wave.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { wave.append(reinterpret_cast<const char *>(&v), 2); };
    wave += "RIFF";
    u32(quint32(36 + data.size()));
    wave += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(quint16(Channels));
    u32(quint32(SampleRate));
    u32(quint32(SampleRate * Channels * 2));
    u16(quint16(Channels * 2));
    u16(16);
    wave += "data";
    u32(quint32(data.size()));
    return wave + data;
}

// Silence: 8 kHz mono.
inline QByteArray SilentWav(int Milliseconds)
{
    return ToneWav(8000, 1, Milliseconds, 0);
}

} // namespace fixtures
