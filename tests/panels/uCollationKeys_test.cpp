#include "panels/uCollationKeys.h"

#include <QCollator>

#include <gtest/gtest.h>

using namespace panels;

namespace {

int Sign(int Value)
{
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

// Names where locales and the collator's settings disagree: case, accents
// and letters some languages sort apart, digits, punctuation and spaces,
// a letter outside the basic plane, composed and decomposed accents.
const QStringList Names{"file1", "File1", "file10", "file9", "file 9", "file-9", "file_9", "file.9",
                        "\u00e4pfel", "Apfel", "apfel", "a\u0308pfel", "zebra", "\u00c5ngstr\u00f6m",
                        "Zebra", "\u00f6l", "ol", "o\u0301", "\u00f3", "\u00df", "ss", "\u0141\u00f3d\u017a",
                        "\U0001F600 smile", "\u65e5\u672c", "", "  ", "a", "A", "aa", "IMG_20240512_0042.jpg",
                        "IMG_20240512_42.jpg", "IMG_", "IMG"};

// The keys' byte order is the collator's order for every pair of names, in
// several locales and with each setting a model might choose.
TEST(CollationKeysTest, KeysOrderAsTheCollatorCompares)
{
    struct Case {
        const char *Locale;
        Qt::CaseSensitivity Case;
        bool Numeric;
        bool IgnorePunctuation;
    };
    const Case cases[] = {
        {"en_US", Qt::CaseSensitive, false, false}, {"de_DE", Qt::CaseSensitive, false, false},
        {"sv_SE", Qt::CaseSensitive, false, false}, {"pl_PL", Qt::CaseSensitive, false, false},
        {"C", Qt::CaseSensitive, false, false},     {"en_US", Qt::CaseInsensitive, false, false},
        {"en_US", Qt::CaseSensitive, true, false},  {"en_US", Qt::CaseSensitive, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Locale << " case " << c.Case << " numeric " << c.Numeric
                                        << " ignore punctuation " << c.IgnorePunctuation);
        QCollator collator{QLocale(QString::fromLatin1(c.Locale))};
        collator.setCaseSensitivity(c.Case);
        collator.setNumericMode(c.Numeric);
        collator.setIgnorePunctuation(c.IgnorePunctuation);
        const TCollationKeys keys(collator);
        QList<QByteArray> made;
        for (const QString &name : Names) {
            QByteArray key;
            keys.Append(key, name);
            made << key;
        }
        for (qsizetype i = 0; i < Names.size(); ++i)
            for (qsizetype j = 0; j < Names.size(); ++j)
                EXPECT_EQ(Sign(made[i].compare(made[j])), Sign(collator.compare(Names[i], Names[j])))
                    << Names[i].toStdString() << " against " << Names[j].toStdString();
    }
}

// Keys go one after another into a sort's shared bytes: each keeps exactly
// its own bytes, however long the name.
TEST(CollationKeysTest, KeysAppendWithoutTouchingWhatCameBefore)
{
    const TCollationKeys keys{QCollator(QLocale(QStringLiteral("en_US")))};
    const QString longName = QString(300, u'\u00e4') + QStringLiteral("x");
    QByteArray alone;
    keys.Append(alone, longName);
    QByteArray shared("prefix");
    keys.Append(shared, longName);
    EXPECT_EQ(shared, "prefix" + alone);
    EXPECT_FALSE(alone.contains('\0')) << "no closing zero byte";
}

} // namespace
