#include "panels/uCollationKeys.h"

#include <QCollator>
#include <QStringList>

#include <gtest/gtest.h>

#include <iterator>

using namespace panels;

namespace {

int Sign(int Value)
{
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

QByteArray KeyOf(const TCollationKeys &Keys, const QString &Text)
{
    QByteArray key;
    Keys.Append(key, Text);
    return key;
}

// Names that tell orders apart: accents (one and two of them, composed and
// not, in either order), letter case, digits against digits and letters,
// punctuation and spaces, other scripts, characters beyond 16 bits, and the
// empty name.
const QStringList TrickyNames{
    QString(),
    QStringLiteral("a"),
    QStringLiteral("A"),
    QStringLiteral("ab"),
    QStringLiteral("aB"),
    QStringLiteral("Ab"),
    QStringLiteral("\u00e4b"),
    QStringLiteral("a\u0308b"),
    QStringLiteral("\u00c4b"),
    QStringLiteral("a\u0323\u0302"),
    QStringLiteral("a\u0302\u0323"),
    QStringLiteral("\u1ead"),
    QStringLiteral("\u00e9t\u00e9"),
    QStringLiteral("ete"),
    QStringLiteral("\u00e9te"),
    QStringLiteral("et\u00e9"),
    QStringLiteral("\u00f6"),
    QStringLiteral("o"),
    QStringLiteral("z"),
    QStringLiteral("\u00e5"),
    QStringLiteral("\u00df"),
    QStringLiteral("ss"),
    QStringLiteral("\u0131"),
    QStringLiteral("I"),
    QStringLiteral("i"),
    QStringLiteral("\u0130"),
    QStringLiteral("ch"),
    QStringLiteral("cz"),
    QStringLiteral("h"),
    QStringLiteral("file2"),
    QStringLiteral("file10"),
    QStringLiteral("file02"),
    QStringLiteral("File10"),
    QStringLiteral("9"),
    QStringLiteral("10"),
    QStringLiteral("a-b"),
    QStringLiteral("a b"),
    QStringLiteral("ab!"),
    QStringLiteral("a_b"),
    QStringLiteral(".hidden"),
    QStringLiteral("report (final).docx"),
    QStringLiteral("report final.docx"),
    QStringLiteral("\u0416\u0443\u043a"),
    QStringLiteral("\u0436\u0443\u043a"),
    QStringLiteral("\u65e5\u672c"),
    QStringLiteral("\u306b\u307b\u3093"),
    QStringLiteral("\u30cb\u30db\u30f3"),
    QStringLiteral("\u05e9\u05dc\u05d5\u05dd"),
    QStringLiteral("\u0645\u0631\u062d\u0628\u0627"),
    QStringLiteral("\U0001F600"),
    QStringLiteral("\uff01"),
    QStringLiteral("\U00020000"),
};

struct TCollatorCase {
    const char *Name;
    QLocale Locale;
    Qt::CaseSensitivity Case = Qt::CaseSensitive;
    bool Numeric = false;
    bool IgnorePunctuation = false;
};

QCollator CollatorFor(const TCollatorCase &Case)
{
    QCollator collator(Case.Locale);
    collator.setCaseSensitivity(Case.Case);
    collator.setNumericMode(Case.Numeric);
    collator.setIgnorePunctuation(Case.IgnorePunctuation);
    return collator;
}

const TCollatorCase CollatorCases[] = {
    {"English", QLocale(QLocale::English, QLocale::UnitedStates)},
    {"English, any case", QLocale(QLocale::English, QLocale::UnitedStates), Qt::CaseInsensitive},
    {"English, numbers", QLocale(QLocale::English, QLocale::UnitedStates), Qt::CaseSensitive, true},
    {"English, no punctuation", QLocale(QLocale::English, QLocale::UnitedStates), Qt::CaseSensitive, false, true},
    {"German", QLocale(QLocale::German, QLocale::Germany)},
    {"Swedish", QLocale(QLocale::Swedish, QLocale::Sweden)},
    {"Turkish, any case", QLocale(QLocale::Turkish, QLocale::Turkey), Qt::CaseInsensitive},
    {"Czech", QLocale(QLocale::Czech, QLocale::CzechRepublic)},
    {"French, Canada", QLocale(QLocale::French, QLocale::Canada)},
    {"Japanese", QLocale(QLocale::Japanese, QLocale::Japan)},
    {"Chinese, Taiwan", QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)},
    {"C", QLocale::c()},
};

// Every pair of names compares by its keys as by QCollator's sort keys
// with the same settings.
TEST(CollationKeys, OrderOfQCollatorsSortKeys)
{
    for (const TCollatorCase &c : CollatorCases) {
        SCOPED_TRACE(c.Name);
        const QCollator collator = CollatorFor(c);
        const TCollationKeys keys(collator);
        for (const QString &a : TrickyNames) {
            for (const QString &b : TrickyNames) {
                const int expected = Sign(collator.sortKey(a).compare(collator.sortKey(b)));
                EXPECT_EQ(Sign(KeyOf(keys, a).compare(KeyOf(keys, b))), expected)
                    << "\"" << a.toStdString() << "\" against \"" << b.toStdString() << "\"";
            }
        }
    }
}

// Keys appended one after another each stand alone, whatever came before
// and however long the text (a key longer than the first guess of its room
// is asked for again); a copy made for another thread makes the same keys.
TEST(CollationKeys, AppendedKeysAndCopiesAgree)
{
    const QCollator collator = CollatorFor(CollatorCases[0]);
    const TCollationKeys keys(collator);
    const TCollationKeys copy(keys);
    const QStringList texts{QStringLiteral("x"), QString(3000, QChar(0x1ead)), QString(), QStringLiteral("\u65e5")};
    QByteArray block("leading bytes");
    for (const QString &text : texts) {
        const qsizetype begin = block.size();
        keys.Append(block, text);
        const QByteArray alone = KeyOf(copy, text);
        EXPECT_EQ(block.mid(begin), alone) << text.left(10).toStdString();
        EXPECT_FALSE(alone.contains('\0'));
    }
}

// In the C locale names order by code point, letter case first; a name
// holding bytes that are no UTF-8 (kept as lone surrogates) or a zero
// character still has a key of its own, in the place of its code.
TEST(CollationKeys, CLocaleOrdersByCodePoint)
{
    const TCollationKeys keys(CollatorFor(CollatorCases[std::size(CollatorCases) - 1]));
    const QStringList ordered{QString(),
                              QStringLiteral("a"),
                              QStringView(u"a\0", 2).toString(),
                              QStringLiteral("aB"),
                              QStringLiteral("ab"),
                              QStringLiteral("z"),
                              QStringLiteral("\u00e9"),
                              QString(QChar(0xDC80)),
                              QString(QChar(0xDCFF)),
                              QStringLiteral("\uff01"),
                              QStringLiteral("\U0001F600")};
    for (qsizetype i = 1; i < ordered.size(); ++i)
        EXPECT_LT(KeyOf(keys, ordered[i - 1]), KeyOf(keys, ordered[i])) << i;
}

} // namespace
