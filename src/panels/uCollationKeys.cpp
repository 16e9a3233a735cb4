#include "panels/uCollationKeys.h"

#include <QCollator>
#include <QString>

#include <unicode/ucol.h>

#include <algorithm>
#include <new>

namespace panels {

namespace {

// ICU takes lengths as 32-bit counts; no file or column name comes near.
constexpr qsizetype MaxKeyedLength = 1 << 24;

UCollator *OpenCollator(const QCollator &Settings)
{
    if (Settings.locale().language() == QLocale::C)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = Settings.locale().bcp47Name().replace('-', '_').toLatin1();
    UCollator *collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status))
        return nullptr;
    // Canonically equivalent texts (a precomposed letter and the letter
    // with a combining accent) get equal keys.
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // The tertiary strength, the locale's default, tells letter case apart;
    // the secondary one does not.
    ucol_setAttribute(collator, UCOL_STRENGTH,
                      Settings.caseSensitivity() == Qt::CaseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY,
                      &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, Settings.numericMode() ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING,
                      Settings.ignorePunctuation() ? UCOL_SHIFTED : UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return nullptr;
    }
    return collator;
}

} // namespace

void AppendOrderedCode(QByteArray &Key, char32_t Code)
{
    if (Code < 0x80) {
        Key.append(char(Code));
        return;
    }
    int tail = Code < 0x800 ? 1 : (Code < 0x10000 ? 2 : 3);
    const quint8 lead = tail == 1 ? 0xC0 : (tail == 2 ? 0xE0 : 0xF0);
    Key.append(char(lead | (Code >> (6 * tail))));
    while (tail-- > 0)
        Key.append(char(0x80 | ((Code >> (6 * tail)) & 0x3F)));
}

void TCollationKeys::TCloseCollator::operator()(UCollator *Collator) const
{
    ucol_close(Collator);
}

TCollationKeys::TCollationKeys(const QCollator &Settings)
    : FCollator(OpenCollator(Settings))
    , FFoldCase(Settings.caseSensitivity() == Qt::CaseInsensitive)
{
}

TCollationKeys::TCollationKeys(const TCollationKeys &Other)
    : FFoldCase(Other.FFoldCase)
{
    if (!Other.FCollator)
        return;
    UErrorCode status = U_ZERO_ERROR;
    FCollator.reset(ucol_clone(Other.FCollator.get(), &status));
    if (U_FAILURE(status))
        throw std::bad_alloc();
}

TCollationKeys::~TCollationKeys() = default;

void TCollationKeys::Append(QByteArray &Bytes, QStringView Text) const
{
    if (!FCollator) {
        AppendCodePoints(Bytes, Text);
        return;
    }
    const auto length = int32_t(std::min(Text.size(), MaxKeyedLength));
    const auto *text = reinterpret_cast<const UChar *>(Text.utf16());
    const qsizetype begin = Bytes.size();
    // Room for a usual key, so one call mostly does; a longer key is asked
    // again with the room it needs.
    qsizetype room = 3 * qsizetype(length) + 16;
    for (;;) {
        Bytes.resize(begin + room);
        const int32_t needed = ucol_getSortKey(FCollator.get(), text, length,
                                               reinterpret_cast<uint8_t *>(Bytes.data() + begin), int32_t(room));
        if (needed <= room) {
            // Without the closing zero byte: no key holds another zero, so
            // the shorter-first rule orders keys as the zero did.
            Bytes.resize(begin + std::max(needed - 1, 0));
            return;
        }
        room = needed;
    }
}

void TCollationKeys::AppendCodePoints(QByteArray &Bytes, QStringView Text) const
{
    const QString folded = FFoldCase ? Text.toString().toCaseFolded() : QString();
    const QStringView text = FFoldCase ? QStringView(folded) : Text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            AppendOrderedCode(Bytes, QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            AppendOrderedCode(Bytes, c.unicode());
        }
    }
}

} // namespace panels
