/*
 * Puts text on the application's clipboard through Qt. The 8-bit and plain routines both end in
 * CopyWideToClipboard, so its handling of empty text and of a missing clipboard applies to them
 * too.
 */
#include "viewer/engine/NyxClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace viewer {

bool OpenAndEmptyClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    return true;
}

bool CopyWideToClipboard(const QString &s, bool openAndClose)
{
    if (s.isEmpty())
        return true;
    if (openAndClose && !OpenAndEmptyClipboard())
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    auto data = std::make_unique<QMimeData>();
    // setMimeData replaces the whole content, so joining means first copying the formats already
    // there into the new object.
    if (const QMimeData *current = clipboard->mimeData(); current && !openAndClose) {
        for (const QString &format : current->formats())
            data->setData(format, current->data(format));
    }
    data->setText(s);
    // The clipboard takes ownership of the object.
    clipboard->setMimeData(data.release());
    return true;
}

bool CopyAnsiToClipboard(const QByteArray &s, TNyEncoding encoding)
{
    return s.isEmpty() || CopyWideToClipboard(CodepageToUnicode(s, encoding), true);
}

bool CopyTextToClipboard(const QString &s)
{
    return CopyWideToClipboard(s, true);
}

} // namespace viewer
