#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/frmFilter.h"
#include "platform/FindData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <ctime>

#include <gtest/gtest.h>

using namespace panels;

TEST(FilterMaskTest, SetsMustBeClosed)
{
    const struct {
        const char *Masks;
        bool Valid;
    } cases[] = {
        {"*.txt", true},      {"*.txt;*.doc", true}, {"file[0-9].log", true}, {"", true},
        {"[", false},         {"*.[ch", false},      {"[]", false},           {"a[]]", true},
        {"*.[ch];[", false},  {"]", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidMaskPattern(QString::fromUtf8(c.Masks)), c.Valid) << c.Masks;
}

TEST(FilterDialogTest, AnInvalidMaskKeepsTheDialogOpenOnlyWhenTheNameCounts)
{
    foundation::TScriptedTaskDialogAnswers answers;
    TfrmFilterSettings dialog;
    dialog.TntEdFilterName->setEditText("*.[ch");

    dialog.TntChkFileName->setChecked(true);
    dialog.setResult(QDialog::Rejected);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "the dialog stays open";
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.MainInstruction, QMMaskInvalidTitle);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content,
              "The mask pattern is not a valid one, please verify and correct it.");
    EXPECT_EQ(answers.Questions()[0].DialogIcon, foundation::tdiError);

    dialog.TntChkFileName->setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(answers.Questions().size(), 1);
}

TEST(FilterDialogTest, ClearingLeavesANameFilterOnly)
{
    TfrmFilterSettings dialog;
    TFilterForm form;
    form.Name = "*.doc";
    form.OnModDate = form.OnCreatDate = form.OnLastAccDate = form.OnAttributes = true;
    form.Attributes = FilterAttrHidden;
    dialog.SetForm(form);
    dialog.btnClearClick();

    const TFilterAttributes record = dialog.FilterAttributes();
    EXPECT_TRUE(record.bFilterOnFN);
    EXPECT_EQ(record.CurFilterFN, "*.*");
    EXPECT_FALSE(record.bFilterOnModDate || record.bFilterOnCreatDate || record.bFilterOnLastAccDate ||
                 record.bFilterOnAttr);
    EXPECT_FALSE(record.bFilterOnFNIncFolder);
}

TEST(FilterDialogTest, CaptionFollowsTheUse)
{
    const std::pair<TFilterUsage, const char *> cases[] = {
        {fuFilterList, "Filter settings"}, {fuSelect, "Selection settings"}, {fuDeselect, "Deselection settings"}};
    for (const auto &[usage, caption] : cases) {
        TfrmFilterSettings dialog;
        dialog.FilterUsage = usage;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), caption);
    }
}

TEST(FilterDialogTest, SectionBoxesEnableTheirControlsAndKeepTheirValues)
{
    TfrmFilterSettings dialog;
    TFilterForm form;
    form.Name = "*.txt";
    form.OnName = false;
    dialog.SetForm(form);
    EXPECT_FALSE(dialog.TntEdFilterName->isEnabled());
    EXPECT_FALSE(dialog.TntChkHidden->isEnabled());
    dialog.TntChkFileName->setChecked(true);
    EXPECT_TRUE(dialog.TntEdFilterName->isEnabled());
    EXPECT_EQ(dialog.TntEdFilterName->currentText(), "*.txt");
}

TEST(FilterDialogTest, AttributeBitsRoundTrip)
{
    for (int bits : {FilterAttrReadOnly, FilterAttrHidden, FilterAttrSystem, FilterAttrArchive, FilterAttrCompressed,
                     FilterAttrHidden | FilterAttrArchive, 0x827}) {
        TfrmFilterSettings dialog;
        TFilterAttributes record;
        record.CurFilterAttributes = bits;
        dialog.SetFilterAttributes(record);
        EXPECT_EQ(dialog.FilterAttributes().CurFilterAttributes, bits);
        TFilterForm form;
        form.Attributes = bits;
        dialog.SetForm(form);
        EXPECT_EQ(dialog.Form().Attributes, bits);
    }
}

// Local date and time in the dialog, UTC file times in the record.
TEST(FilterDialogTest, BoundsAreJoinedFromDateAndTimeAndHandedOverInUtc)
{
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Paris");
    tzset();
    {
        TfrmFilterSettings dialog;
        TFilterForm form;
        form.OnModDate = true;
        form.ModFrom = QDateTime(QDate(2024, 3, 5), QTime(14, 30));
        form.ModTo = QDateTime(QDate(2024, 7, 1), QTime(8, 0));
        dialog.SetForm(form);
        EXPECT_EQ(dialog.Form().ModFrom, form.ModFrom);
        const TFilterAttributes record = dialog.FilterAttributes();
        EXPECT_EQ(platform::DateTimeFromFileTime(record.CurFilterModDateFrom).toUTC(),
                  QDateTime(QDate(2024, 3, 5), QTime(13, 30), Qt::UTC));
        EXPECT_EQ(platform::DateTimeFromFileTime(record.CurFilterModDateTo).toUTC(),
                  QDateTime(QDate(2024, 7, 1), QTime(6, 0), Qt::UTC));
    }
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}
