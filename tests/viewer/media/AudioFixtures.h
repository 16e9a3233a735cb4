#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "support/WaveFixtures.h"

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

inline void Tag(const QString &Path, const char *Artist, const char *Title)
{
    TagLib::FileRef file(QFile::encodeName(Path).constData());
    ASSERT_FALSE(file.isNull());
    file.tag()->setArtist(TagLib::String(Artist, TagLib::String::UTF8));
    file.tag()->setTitle(TagLib::String(Title, TagLib::String::UTF8));
    ASSERT_TRUE(file.save());
}

} // namespace fixtures
