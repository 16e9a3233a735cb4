#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

// Small audio files made by the tests themselves.
namespace fixtures {

// One MPEG-1 layer III frame of silence (128 kbit/s, 44.1 kHz): a header and
// zero side information, which every decoder reads as 1152 quiet samples.
inline QByteArray SilentMp3(int Frames)
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    return frame.repeated(Frames);
}

// A PCM WAV file of silence: 8 kHz, mono, 8 bit.
inline QByteArray SilentWav(int Seconds)
{
    const quint32 samples = quint32(Seconds) * 8000;
    QByteArray wav;
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    wav += "RIFF";
    u32(36 + samples);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    wav += "data";
    u32(samples);
    wav += QByteArray(int(samples), char(0x80));
    return wav;
}

inline void Tag(const QString &Path, const char *Artist, const char *Title)
{
    TagLib::FileRef file(QFile::encodeName(Path).constData());
    ASSERT_FALSE(file.isNull());
    file.tag()->setArtist(TagLib::String(Artist, TagLib::String::UTF8));
    file.tag()->setTitle(TagLib::String(Title, TagLib::String::UTF8));
    ASSERT_TRUE(file.save());
}

} // namespace fixtures
