/*
 * Turns the text of a style file into a flat list of entries in one pass over its lines. A
 * category header sets the category for the entries after it, and entries before the first header
 * get an empty one. The loader checks the file first and replaces the caller's list only after a
 * complete read.
 */
#include "viewer/SciPropertyLoader.h"

#include <QFile>
#include <QFileInfo>

namespace viewer {

namespace {

bool IsCommentLine(QStringView Line)
{
    return Line.startsWith(u'#') || Line.startsWith(u';');
}

// "style.5" gives the name "style" and number 5; a name whose last part is
// not a number keeps its dots.
void SplitNameAndNumber(QStringView Key, TSciPropertyItem &Item)
{
    // Splits at the last dot: "a.b.3" gives "a.b" and 3, while "style.x", "style.-1" and ".5" stay
    // whole with Number -1.
    const qsizetype dot = Key.lastIndexOf(u'.');
    bool isNumber = false;
    const int number = dot > 0 ? Key.mid(dot + 1).toInt(&isNumber) : -1;
    if (isNumber && number >= 0) {
        Item.Name = Key.left(dot).trimmed().toString();
        Item.Number = number;
    } else {
        Item.Name = Key.toString();
    }
}

} // namespace

QList<TSciPropertyItem> ParseSciProperties(const QByteArray &Text)
{
    QList<TSciPropertyItem> items;
    QString category;
    const QString text = QString::fromUtf8(Text.startsWith("\xEF\xBB\xBF") ? Text.mid(3) : Text);
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming also removes the "\r" of files with Windows line ends.
        line = line.trimmed();
        if (line.isEmpty() || IsCommentLine(line))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            category = line.mid(1, line.size() - 2).trimmed().toString();
            continue;
        }
        // The first "=" splits the line, so a value may itself contain "=".
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        TSciPropertyItem item;
        item.Category = category;
        SplitNameAndNumber(key, item);
        item.Value = line.mid(equals + 1).trimmed().toString();
        items.append(item);
    }
    return items;
}

bool LoadSciPropertyFile(const QString &FileName, QList<TSciPropertyItem> &Items, QString *Error)
{
    QFile file(FileName);
    // The two-argument arg() fills both places at once, so a "%2" inside the file name is left
    // alone.
    auto fail = [&](const QString &Reason) {
        if (Error)
            *Error = QStringLiteral("The style file \"%1\" cannot be read: %2").arg(FileName, Reason);
        return false;
    };
    if (!QFileInfo(FileName).isFile())
        return fail(QStringLiteral("it is no file"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    if (file.size() > SciStyleFileMaxSize)
        return fail(QStringLiteral("it is larger than %1 bytes").arg(SciStyleFileMaxSize));
    const QByteArray text = file.read(SciStyleFileMaxSize + 1);
    // A failed read can still return some bytes; without this test a partial file would be parsed
    // as a whole one.
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    Items = ParseSciProperties(text);
    return true;
}

} // namespace viewer
