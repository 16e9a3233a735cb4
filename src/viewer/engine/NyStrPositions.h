#pragma once

#include <QFont>
#include <QList>
#include <QPoint>
#include <QString>

#include <array>

class QPaintDevice;

namespace viewer {

// How a line string becomes the text that is drawn and measured.
struct TNyBinHexOutputOptions {
    bool ShowNonPrintable = false;
    bool ShowCR = false; // the line ends at a real line break
    bool IsFontOem = false;
    bool IsFontFixed = false;
    int TabSize = 8;
};

// What text is measured on: the font and the device it is drawn at, whose
// resolution decides the pixel sizes.
struct TNyCanvas {
    QFont Font;
    const QPaintDevice *Device = nullptr;
};

// Edges are kept for this many characters of a string.
constexpr int NyMaxEdgeChars = 2048;

// The drawn form of a line string: marks for spaces, tabs and the line end
// when non-printable characters are shown, tabs expanded. ACharEnds, when
// given, receives for each character of AStr the index in the result just
// past its last drawn character.
QString NyDisplayString(const QString &AStr, const TNyBinHexOutputOptions &AOptions,
                        QList<int> *ACharEnds = nullptr);

// Right pixel edge of each of the first NyMaxEdgeChars characters of a line
// string as drawn, with entry 0 being 0; a tab's edge is that of the last
// character of its padding.
QList<int> NyCharEdges(const TNyCanvas &ACanvas, const QString &AStr,
                       const TNyBinHexOutputOptions &AOptions);

// The text that is handed to the painter for a line string.
QString NyDrawnString(const QString &AStr, const TNyBinHexOutputOptions &AOptions);

// Pixel width of a line string as drawn.
int NyStringWidth(const TNyCanvas &ACanvas, const QString &AStr, const TNyBinHexOutputOptions &AOptions);

// One string of the page: its text, where it was drawn and which bytes of the
// source its characters came from.
struct TStrPosRecord {
    QString Str;
    QPoint Pnt{-1, -1}; // left and top, horizontal scrolling already applied
    qint64 Pos = -1;    // file position of its first character
    // Byte offset from Pos of each UTF-16 unit of Str, followed by the byte
    // length of the whole string; empty when every unit takes exactly the
    // character size (one-byte code pages and the UTF-16 modes).
    QList<qint32> Offsets;

    // File position of the character at AIndex (0 .. length).
    qint64 PosOfChar(int AIndex, int ACharSize) const;
    // Index of the character that holds APos; the length for the end.
    int CharOfPos(qint64 APos, int ACharSize) const;
    qint64 EndPos(int ACharSize) const { return PosOfChar(Str.length(), ACharSize); }
};

// The position map of the page last drawn: which file position lies under a
// pixel and back.
class TStrPositions {
public:
    static constexpr int MaxStrings = 150;
    static constexpr int MaxHexCells = 64;

    // ALineHeight is the height of one page line, line spacing included.
    void Clear(int ACharSize, int ALineHeight);
    void Add(const QString &AStr, int AX, int AY, qint64 APos, const QList<qint32> &AOffsets = {});
    void AddHex(int APos, int AX, int ALen, int ANum);
    void AddHexMargin(int AX);

    // -1 when nothing answers; without AStrict a point off the strings gives
    // the nearest string's start or end.
    qint64 GetPosFromCoord(const TNyCanvas &ACanvas, int AX, int AY, const TNyBinHexOutputOptions &AOptions,
                           bool AStrict) const;
    bool GetCoordFromPos(const TNyCanvas &ACanvas, qint64 APos, const TNyBinHexOutputOptions &AOptions,
                         int &AX, int &AY) const;
    int GetScreenWidth(const TNyCanvas &ACanvas, const TNyBinHexOutputOptions &AOptions) const;
    TStrPosRecord GetStrPosRecord(qint64 APos) const;

    int Count() const { return FNum; }
    const TStrPosRecord &Record(int AIndex) const { return FArray[AIndex]; }
    int CharSize() const { return FCharSize; }
    int HexCellCount() const { return FHexNum; }
    int HexCellX(int AIndex) const { return FHex[AIndex]; }
    int HexCellWidth() const { return FHexLen; }
    int HexMargin() const { return FHexMargin; }

private:
    bool HoldsPos(const TStrPosRecord &ARecord, qint64 APos) const;

    int FNum = 0;
    std::array<TStrPosRecord, MaxStrings> FArray;
    std::array<int, MaxHexCells> FHex{};
    int FHexNum = 0;
    int FHexLen = 0;
    int FHexMargin = 0;
    int FCharSize = 1;
    int FLineHeight = 0;
};

} // namespace viewer
