#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

namespace viewer {

// Bounds that keep a hostile document from exhausting memory or time: every
// step of the reader is linear in the input, and groups nested deeper than
// MaxDepth are read as text-less (their content dropped, braces still counted).
struct TNyRtfLimits {
    int MaxDepth = 200;
    qsizetype MaxInputBytes = 64 * 1024 * 1024;
};

// The part of RTF a viewer needs: paragraphs, line breaks and tabs; bold,
// italic, underline, strike-out, font size; the font and colour tables
// (\f, \cf, \cb, \highlight); alignment; 8-bit text in the document's
// \ansicpg or a font's \fcharset through \'hh; Unicode through \uN with
// \ucN fallback skipping; HYPERLINK fields as anchors. Pictures, objects
// and other destinations are skipped.
class TNyRtfReader {
public:
    explicit TNyRtfReader(TNyRtfLimits limits = {});
    // Replaces the document's content. False with a reason in Error (the
    // document left empty) when the input is no RTF or is too large.
    bool Read(QByteArrayView rtf, QTextDocument &document, QString *error = nullptr) const;

    static bool LooksLikeRtf(QByteArrayView head);

private:
    TNyRtfLimits FLimits;
};

} // namespace viewer
