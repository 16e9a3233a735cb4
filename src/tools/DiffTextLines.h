#pragma once

#include "foundation/uBufferedStreamReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace tools {

// Whether every byte is ASCII, and so one character in any 8-bit text.
bool IsAsciiLine(QByteArrayView Line);

// A line of an 8-bit text as a fresh decoder reads it: a byte-order mark at
// its start is dropped and invalid bytes become U+FFFD; either sets *Lossy.
QString DecodeDiffTxtLine(QByteArrayView Line, foundation::TStreamCharSet CharSet, bool *Lossy = nullptr);

// The lines of one side of a text comparison. Lines read from an 8-bit
// file stay that file's bytes, in one block, and become strings only when
// asked for (the few rows shown, a changed line's markup), so a large file
// costs about its own size; the first edit turns them all into strings.
class TDiffTxtLines {
public:
    TDiffTxtLines() = default;
    // Lines given as strings.
    TDiffTxtLines(const QStringList &Lines);
    // No lines yet, to be given as bytes in that character set.
    explicit TDiffTxtLines(foundation::TStreamCharSet CharSet);

    // Room for that many lines of that many bytes in all.
    void ReserveEncoded(qsizetype Lines, qsizetype Bytes);
    // Appends a line given as bytes (without its break), decoded at once
    // when lines are held as strings already. Answers whether the line is
    // ASCII.
    bool AppendEncoded(QByteArrayView Line);

    // A file's bytes kept as they are read, breaks and all, the lines then
    // marked in them: no line is copied on its own. Not mixed with
    // AppendEncoded. False when the bytes would pass what 32-bit starts
    // reach; nothing is kept then.
    bool AppendBlock(QByteArrayView Bytes);
    // Room for Size more bytes at the block's end, to be filled in place
    // (a file read straight into it) and then kept by TakeRoom; null where
    // AppendBlock would refuse them.
    char *BlockRoom(qsizetype Size);
    // Keeps the first Count bytes of the room last given; they follow the
    // block's bytes.
    QByteArrayView TakeRoom(qsizetype Count);
    // All bytes given by AppendBlock.
    QByteArrayView Block() const { return QByteArrayView(FBytes.constData(), FBlockEnd); }
    // Marks a line of the block, from Begin to End; lines come in order,
    // and only a line break lies between two of them.
    void AddBlockLine(qsizetype Begin, qsizetype End, bool Ascii);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // The line, or an empty string for an index out of range.
    QString value(qsizetype Index) const;
    QString operator[](qsizetype Index) const { return value(Index); }
    QString last() const { return value(size() - 1); }
    QStringList toStringList() const;

    // Walks the lines, each made a string as it is reached.
    class const_iterator {
    public:
        const_iterator(const TDiffTxtLines *Lines, qsizetype Index)
            : FLines(Lines)
            , FIndex(Index)
        {
        }
        QString operator*() const { return FLines->value(FIndex); }
        const_iterator &operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator==(const const_iterator &Other) const { return FIndex == Other.FIndex; }

    private:
        const TDiffTxtLines *FLines;
        qsizetype FIndex;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void append(const QString &Line);
    void insert(qsizetype Index, const QString &Line);
    void replace(qsizetype Index, const QString &Line);
    void removeAt(qsizetype Index);
    void removeLast() { removeAt(size() - 1); }
    void clear();

    // HashLine of every line.
    QList<quint32> Hashes(bool IgnoreCase, bool IgnoreBlanks) const;
    // SameLine of a line of these and one of the other lines.
    bool SameLine(qsizetype Index, const TDiffTxtLines &Other, qsizetype OtherIndex, bool IgnoreCase,
                  bool IgnoreBlanks) const;

    bool operator==(const TDiffTxtLines &Other) const;
    friend bool operator==(const TDiffTxtLines &Lines, const QStringList &Strings);

private:
    bool Encoded() const { return FEncoded; }
    QByteArrayView Bytes(qsizetype Index) const;
    // Turns encoded lines into strings before an edit.
    void MakeStrings();

    bool FEncoded = false;
    foundation::TStreamCharSet FCharSet = foundation::csAnsi;
    // Encoded lines: their bytes one after the other, or with the breaks
    // between them (the block may be longer), and where each starts (one
    // entry more, the end of the last). A line ends where the next starts,
    // less the break before that: lines never hold CR or LF.
    QByteArray FBytes;
    QList<quint32> FStarts;
    // Bytes of the block in use.
    qsizetype FBlockEnd = 0;
    // Every encoded line is ASCII, so none needs to be looked at for it.
    bool FAllAscii = true;
    QStringList FStrings;
};

} // namespace tools
