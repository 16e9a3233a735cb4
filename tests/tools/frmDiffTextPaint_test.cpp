#include "tools/frmDiffTextPaint.h"

#include "tools/Diff.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace tools;
using namespace foundation;

namespace {

QList<TCompareRec> CharSteps(const QString &left, const QString &right)
{
    TDiff diff;
    EXPECT_TRUE(diff.Execute(left, right, algNP, false));
    return diff.CompareList();
}

} // namespace

TEST(DiffTextMarkup, RangesCoverTheChangedCharactersOfEachSide)
{
    const QFontMetrics fm(QApplication::font());
    const auto w = [&fm](const QString &text) { return fm.horizontalAdvance(text); };
    const int x0 = VTTextIndent;
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("bc");
    const QString withNulChanged = QStringLiteral("a") + QChar(0) + QStringLiteral("bd");
    // Each run is measured on its own, as the cell draws it after the
    // runs before it.
    struct Case {
        const char *name;
        QString left;
        QString right;
        TLeftRightRecArray expected1;
        TLeftRightRecArray expected2;
    } const cases[] = {
        {"last character", "abc", "abd", {{x0 + w("ab"), x0 + w("ab") + w("c")}},
         {{x0 + w("ab"), x0 + w("ab") + w("d")}}},
        {"first character", "xbc", "ybc", {{x0, x0 + w("x")}}, {{x0, x0 + w("y")}}},
        {"two runs", "a1b2c", "a3b4c",
         {{x0 + w("a"), x0 + w("a") + w("1")},
          {x0 + w("a") + w("1") + w("b"), x0 + w("a") + w("1") + w("b") + w("2")}},
         {{x0 + w("a"), x0 + w("a") + w("3")},
          {x0 + w("a") + w("3") + w("b"), x0 + w("a") + w("3") + w("b") + w("4")}}},
        {"identical", "same", "same", {}, {}},
        // The side without the inserted characters gets no run: nothing
        // there opens one.
        {"inserted only", "ac", "abc", {}, {{x0 + w("a"), x0 + w("a") + w("b")}}},
        {"NUL inside the line", withNul, withNulChanged,
         {{x0 + w(withNul.left(3)), x0 + w(withNul.left(3)) + w("c")}},
         {{x0 + w(withNulChanged.left(3)), x0 + w(withNulChanged.left(3)) + w("d")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TCompareRec> steps = CharSteps(c.left, c.right);
        EXPECT_EQ(MarkupRanges(steps, 1, fm, x0), c.expected1);
        EXPECT_EQ(MarkupRanges(steps, 2, fm, x0), c.expected2);
    }
}

TEST(DiffTextMarkup, ContrastTextIsWhiteOnDarkBackgrounds)
{
    struct Case {
        TColor background;
        TColor expected;
    } const cases[] = {
        {0x00DDDDFF, clBlack}, {0x00BBBBFF, clBlack}, {0x00000000, clWhite},
        {0x00800080, clWhite}, // 128 + 0 + 128: dark
        {0x00808080, clWhite}, // 384 exactly
        {0x00818080, clBlack}, // 385
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContrastColor(c.background), c.expected) << std::hex << c.background;
}

TEST(DiffTextSummary, OneLinePerChangedStepAtItsShareOfTheHeight)
{
    QList<TCompareRec> steps(10);
    steps[2].Kind = ckAdd;
    steps[5].Kind = ckDelete;
    steps[8].Kind = ckModify;
    TDiffSummaryColors colors;
    colors.Background = clWhite;
    colors.Added = 0x0000FF00;
    colors.Deleted = 0x00FF0000;
    colors.Modified = 0x000000FF;
    const QImage image = DiffSummaryImage(steps, 16, 1000, colors);
    ASSERT_EQ(image.size(), QSize(16, 1000));
    EXPECT_EQ(DiffSummaryPenWidth(10, 1000), 100);
    EXPECT_EQ(DiffSummaryPenWidth(1000, 100), 2);

    const auto at = [&image](int y) { return image.pixelColor(8, y); };
    EXPECT_EQ(at(200), ColorToQColor(colors.Added));
    EXPECT_EQ(at(500), ColorToQColor(colors.Deleted));
    EXPECT_EQ(at(800), ColorToQColor(colors.Modified));
    // Lines are centred on their y and as thick as one step's share.
    EXPECT_EQ(at(152), ColorToQColor(colors.Added));
    EXPECT_EQ(at(248), ColorToQColor(colors.Added));
    for (const int y : {0, 100, 148, 252, 300, 400, 700, 999})
        EXPECT_EQ(at(y), ColorToQColor(clWhite)) << y;
}

TEST(DiffTextSummary, KindsInTheBackgroundColourAreLeftOut)
{
    QList<TCompareRec> steps(4);
    steps[1].Kind = ckAdd;
    steps[3].Kind = ckModify;
    TDiffSummaryColors colors;
    colors.Background = clWhite;
    colors.Added = clWhite;
    colors.Modified = clBlack;
    const QImage image = DiffSummaryImage(steps, 4, 400, colors);
    EXPECT_EQ(image.pixelColor(1, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1, 300), QColor(Qt::black));
}
