#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace viewer {

// One entry of a code-view style file. Style files are properties text:
//   # a comment (also ";")
//   [C++]                       the category of the entries below it
//   style.5=fore:#00007F,bold   name "style", number 5
//   foldmargincolor=#F0F0F0     name without a number (Number -1)
// The category "Extensions" is the extension map: each entry names a
// language and its file masks, separated by ";" ("Pascal=*.pas;*.pp").
struct TSciPropertyItem {
    QString Category;
    QString Name;
    int Number = -1;
    QString Value;
    friend bool operator==(const TSciPropertyItem &, const TSciPropertyItem &) = default;
};

constexpr char SciExtensionsCategory[] = "Extensions";
constexpr char SciMaskSeparator = ';';
// A style file larger than this is not read.
constexpr qint64 SciStyleFileMaxSize = 4 * 1024 * 1024;

// The entries of a style file's text (UTF-8, a byte-order mark allowed), in
// file order. Lines without "=" and entries without a name are skipped.
QList<TSciPropertyItem> ParseSciProperties(const QByteArray &Text);

// The style file's entries; false with an error text naming the file when
// it cannot be read or is too large.
bool LoadSciPropertyFile(const QString &FileName, QList<TSciPropertyItem> &Items, QString *Error = nullptr);

} // namespace viewer
