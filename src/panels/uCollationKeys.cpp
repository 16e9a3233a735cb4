#include "panels/uCollationKeys.h"

#include <unicode/ucol.h>

#include <algorithm>

namespace panels {

TCollationKeys::TCollationKeys(const QCollator &Model)
{
    const QLocale locale = Model.locale();
    if (locale.language() == QLocale::C)
        return;
    UErrorCode status = U_ZERO_ERROR;
    FCollator = ucol_open(locale.bcp47Name().replace(u'-', u'_').toLatin1().constData(), &status);
    if (U_FAILURE(status)) {
        ucol_close(FCollator);
        FCollator = nullptr;
        return;
    }
    ucol_setAttribute(FCollator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(FCollator, UCOL_STRENGTH,
                      Model.caseSensitivity() == Qt::CaseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY, &status);
    ucol_setAttribute(FCollator, UCOL_NUMERIC_COLLATION, Model.numericMode() ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(FCollator, UCOL_ALTERNATE_HANDLING,
                      Model.ignorePunctuation() ? UCOL_SHIFTED : UCOL_NON_IGNORABLE, &status);
}

TCollationKeys::~TCollationKeys()
{
    ucol_close(FCollator);
}

void TCollationKeys::Append(QByteArray &Bytes, QStringView Text) const
{
    const qsizetype begin = Bytes.size();
    if (!FCollator) {
        // Big-endian code units order their bytes as the units.
        Bytes.resize(begin + 2 * Text.size());
        char *out = Bytes.data() + begin;
        for (const QChar c : Text) {
            *out++ = char(c.unicode() >> 8);
            *out++ = char(c.unicode() & 0xff);
        }
        return;
    }
    const auto *text = reinterpret_cast<const UChar *>(Text.utf16());
    // Most keys fit in a few bytes per character; a longer one is made again.
    qsizetype room = 4 * Text.size() + 16;
    for (;;) {
        Bytes.resize(begin + room);
        const int32_t needed = ucol_getSortKey(FCollator, text, int32_t(Text.size()),
                                               reinterpret_cast<uint8_t *>(Bytes.data() + begin), int32_t(room));
        if (needed <= room) {
            // Without its closing zero, which orders nothing more.
            Bytes.resize(begin + std::max(needed - 1, 0));
            return;
        }
        room = needed;
    }
}

} // namespace panels
