/*
 * Checks the path of a search form's state in two directions: to an ini file and back, and into
 * the criteria a search runs on. Each form starts from one set of defaults and changes a few
 * fields, so a comparison of whole forms also catches a field that changed unasked. Saving must
 * leave foreign sections alone, and loading fills gaps with defaults and reports unreadable dates
 * as warnings. Building criteria either succeeds or returns false with a message that names the
 * offending text.
 */
#include "panels/uSearchCriteriaFile.h"

#include "foundation/uIniFiles.h"
#include "support/TempDir.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace panels;

namespace {

// Loading takes the current time as an argument, so a fixed one keeps the dates it fills in for
// missing keys comparable.
const QDateTime Now(QDate(2026, 12, 15), QTime(10, 30, 0));

// The state that loading is measured against. The date rows are unchecked yet hold the date and
// time of Now, because missing keys load as these values and the comparison covers them too.
TSearchFormState DefaultForm()
{
    TSearchFormState form;
    form.Attributes.fill(Qt::PartiallyChecked);
    // Partially checked means the attribute is ignored, unchecked means it must be unset; so by
    // default hidden and system entries are left out.
    form.Attributes[sabHidden] = form.Attributes[sabSystem] = Qt::Unchecked;
    const TSearchDateRow now{false, Now.date(), Now.time(), Now.date(), Now.time()};
    form.Modified = form.Accessed = form.Created = now;
    return form;
}

} // namespace

class SearchCriteriaFileTest : public TempDirTest {};

// The keys and values of a full set of criteria, as another program reads
// them, and the sections of the file that are not ours kept.
TEST_F(SearchCriteriaFileTest, SavedKeysAndValues)
{
    // The file exists beforehand with a foreign section, which must survive, and a leftover key in
    // a section that saving rewrites, which must go.
    const QString file = writeFile("saved.ini", "[Other]\nKeep=yes\n[Criteria.Size]\nStale=1\n");
    TSearchFormState form = DefaultForm();
    form.FileMasks = "*.txt;*.md;";
    form.Folders = "/home/u;/srv";
    form.Depth = sdChooseDepth;
    form.DepthCustom = 3;
    form.Content = "needle";
    form.CaseSensitive = true;
    form.Negate = true;
    form.DateRange = drSpecify;
    // The order is the check mark, then date and time of the lower bound, then those of the upper
    // one; they end up in the After and Before keys.
    form.Accessed = {true, QDate(2026, 1, 2), QTime(3, 4, 5), QDate(2026, 6, 7), QTime(8, 9, 10)};
    form.SizeDontCare = false;
    form.SizeMin = 1;
    form.SizeMinUnit = 1;
    form.SizeMax = 2;
    form.SizeMaxUnit = 2;
    form.Attributes[sabArchive] = Qt::Checked;
    SaveSearchCriteria(file, form);

    const foundation::TMemIniFile ini(file);
    const struct {
        const char *Section, *Key, *Value;
    } cases[] = {
        {"Other", "Keep", "yes"},
        {"Criteria.Files", "Filename", "*.txt;*.md;"},
        {"Criteria.Files", "Location", "/home/u;/srv"},
        {"Criteria.Files", "MaxLevel", "3"},
        {"Criteria.Content", "Phrase", "needle"},
        {"Criteria.Content", "Options.CaseSensitive", "1"},
        {"Criteria.Content", "Options.WholeWord", "0"},
        {"Criteria.Content", "Options.Negate", "1"},
        {"Criteria.TimeStamp", "Acc", "1"},
        {"Criteria.TimeStamp", "AccessedAfterD", "2026-01-02"},
        {"Criteria.TimeStamp", "AccessedAfterT", "03:04:05"},
        {"Criteria.TimeStamp", "AccessedBeforeD", "2026-06-07"},
        {"Criteria.TimeStamp", "AccessedBeforeT", "08:09:10"},
        {"Criteria.Size", "DontCare", "0"},
        {"Criteria.Size", "Min", "1"},
        {"Criteria.Size", "Max", "2"},
        {"Criteria.Size", "MinUnit", "1"},
        {"Criteria.Size", "MaxUnit", "2"},
        {"Criteria.Attributes", "Archive", "1"},
        {"Criteria.Attributes", "Hidden", "0"},
        {"Criteria.Attributes", "Directory", "2"},
        {"Criteria.Attributes", "NotContentIndexed", "2"},
    };
    // The fallback text tells a key that is missing from one that is present with an empty value.
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<absent>"), QLatin1String(c.Value)) << c.Section << " " << c.Key;
    // Unchecked rows, a fixed range and the stale key of a section rewritten
    // leave nothing behind.
    for (const char *absent : {"Type", "Mod", "Creat", "ModifiedAfterD"})
        EXPECT_FALSE(ini.ValueExists("Criteria.TimeStamp", absent)) << absent;
    EXPECT_FALSE(ini.ValueExists("Criteria.Size", "Stale"));
    // Each attribute is written, the ignored ones as 2, so a loaded file does not depend on the
    // defaults for them.
    EXPECT_EQ(ini.ReadSection("Criteria.Attributes").size(), sabCount);

    // The round trip is exact although the unchecked date rows were not written: loading gives
    // them the date and time of Now, which is what DefaultForm put there.
    EXPECT_EQ(LoadSearchCriteria(file, Now), form);
}

// What a file holds, or leaves out, loads as the controls would show it.
TEST_F(SearchCriteriaFileTest, LoadedForms)
{
    // Each case gives the file's text and the changes that turn DefaultForm into the expected
    // result. A file without a range type loads as drSpecify, and one without size units as -1, so
    // most cases repeat these two changes.
    const struct {
        const char *Name;
        QByteArray Text;
        std::function<void(TSearchFormState &)> Expected;
    } cases[] = {
        {"an empty file gives the defaults, no unit chosen", "",
         [](TSearchFormState &f) { f.DateRange = drSpecify, f.SizeMinUnit = f.SizeMaxUnit = -1; }},
        {"depth 5", "[Criteria.Files]\nMaxLevel=5\n",
         [](TSearchFormState &f) {
             f.Depth = sdChooseDepth, f.DepthCustom = 5, f.DateRange = drSpecify, f.SizeMinUnit = f.SizeMaxUnit = -1;
         }},
        {"depth 1 is the selected folders only", "[Criteria.Files]\nMaxLevel=1\n",
         [](TSearchFormState &f) { f.Depth = sdOnlySelected, f.DateRange = drSpecify, f.SizeMinUnit = f.SizeMaxUnit = -1; }},
        {"the ranges by name", "[Criteria.TimeStamp]\nType=month\nMod=1\n[Criteria.Size]\nMinUnit=0\nMaxUnit=3\n",
         [](TSearchFormState &f) { f.DateRange = drLastMonth, f.SizeMaxUnit = 3; }},
        {"a date written in the locale's short form", "[Criteria.TimeStamp]\nCreat=1\nCreatedAfterD=" +
                                                          QLocale().toString(QDate(2025, 3, 4), QLocale::ShortFormat).toUtf8() + "\n",
         [](TSearchFormState &f) {
             f.DateRange = drSpecify, f.SizeMinUnit = f.SizeMaxUnit = -1;
             f.Created.Checked = true, f.Created.FromDate = QDate(2025, 3, 4);
         }},
        {"attributes by value", "[Criteria.Attributes]\nHidden=2\nArchive=0\nDevice=1\n",
         [](TSearchFormState &f) {
             f.DateRange = drSpecify, f.SizeMinUnit = f.SizeMaxUnit = -1;
             // Each value differs from the default it replaces: 2 makes Hidden ignored instead of
             // unset, 0 makes Archive unset instead of ignored, 1 requires Device.
             f.Attributes[sabHidden] = Qt::PartiallyChecked, f.Attributes[sabArchive] = Qt::Unchecked,
             f.Attributes[sabDevice] = Qt::Checked;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TSearchFormState expected = DefaultForm();
        c.Expected(expected);
        QStringList warnings;
        EXPECT_EQ(LoadSearchCriteria(writeFile("case.ini", c.Text), Now, &warnings), expected);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
}

// "Ignore dates" is not written: it loads as "Specify date" with no box
// checked, which searches the same; a date no form reads is told.
TEST_F(SearchCriteriaFileTest, IgnoredDatesAndUnreadableDates)
{
    const QString file = pathOf("dates.ini");
    SaveSearchCriteria(file, DefaultForm());
    const TSearchFormState loaded = LoadSearchCriteria(file, Now);
    EXPECT_EQ(loaded.DateRange, drSpecify);
    EXPECT_FALSE(loaded.Modified.Checked || loaded.Accessed.Checked || loaded.Created.Checked);
    TSearchCriteria ignored, specified;
    QString error;
    ASSERT_TRUE(BuildSearchCriteria(DefaultForm(), Now.date(), ignored, error));
    ASSERT_TRUE(BuildSearchCriteria(loaded, Now.date(), specified, error));
    // With no box checked no bound is set, so the specified range restricts nothing.
    EXPECT_TRUE(specified.TimeStamp.ModifiedAfter.IsNull() && specified.TimeStamp.CreatedBefore.IsNull());

    QStringList warnings;
    const TSearchFormState bad =
        LoadSearchCriteria(writeFile("bad.ini", "[Criteria.TimeStamp]\nMod=1\nModifiedAfterD=someday\n"), Now, &warnings);
    // An unreadable date falls back to the current day, and the single warning carries both the
    // key and the text found.
    EXPECT_EQ(bad.Modified.FromDate, Now.date());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("ModifiedAfterD") && warnings[0].contains("someday"));
}

TEST_F(SearchCriteriaFileTest, AFileThatCannotBeWrittenIsAnError)
{
    // A plain file stands where the path needs a folder, so the save cannot succeed and must throw
    // instead of losing the criteria silently.
    writeFile("folder/x", "");
    EXPECT_THROW(SaveSearchCriteria(pathOf("folder/x/saved.ini"), DefaultForm()), foundation::EIniFileError);
}

TEST(SearchCriteriaTest, FormsBecomeCriteria)
{
    // The last day of March tests the month range: one month back would be 31 February, which is
    // clamped to the 28th. A week back is simply the 24th.
    const QDate today(2026, 3, 31);
    TSearchFormState week = DefaultForm();
    week.DateRange = drLastWeek;
    TSearchFormState month = DefaultForm();
    month.DateRange = drLastMonth;
    TSearchFormState sizes = DefaultForm();
    sizes.SizeDontCare = false;
    // Each unit step multiplies by 1024: 1 in unit 1 is 1024, and 2 in unit 2 is 2 * 1024 * 1024 =
    // 2097152.
    sizes.SizeMin = 1, sizes.SizeMinUnit = 1, sizes.SizeMax = 2, sizes.SizeMaxUnit = 2;
    TSearchFormState huge = sizes;
    // 4 in unit 3 is 4 * 1024^3 = 4294967296, one more than 32 unsigned bits hold, so the size has
    // to be computed in 64 bits.
    huge.SizeMax = 4, huge.SizeMaxUnit = 3;
    TSearchFormState content = DefaultForm();
    content.Content = "x";
    content.Attributes[sabDirectory] = Qt::Checked;
    TSearchFormState hex = DefaultForm();
    hex.Content = "41 42", hex.Hexadecimal = true;
    TSearchFormState only = DefaultForm();
    only.Depth = sdOnlySelected;

    // All builds below write to this one object, so each must replace what it checks whatever the
    // build before it left there.
    TSearchCriteria c;
    QString error;
    ASSERT_TRUE(BuildSearchCriteria(week, today, c, error));
    EXPECT_EQ(c.TimeStamp.ModifiedAfter.Date, QDate(2026, 3, 24));
    // A named range sets a day only; the invalid time marks that no time of day was given.
    EXPECT_FALSE(c.TimeStamp.ModifiedAfter.Time.isValid());
    ASSERT_TRUE(BuildSearchCriteria(month, today, c, error));
    EXPECT_EQ(c.TimeStamp.ModifiedAfter.Date, QDate(2026, 2, 28));
    ASSERT_TRUE(BuildSearchCriteria(sizes, today, c, error));
    EXPECT_EQ(c.Size.Min, 1024);
    EXPECT_EQ(c.Size.Max, 2097152);
    ASSERT_TRUE(BuildSearchCriteria(huge, today, c, error));
    EXPECT_EQ(c.Size.Max, Q_INT64_C(4294967296));
    ASSERT_TRUE(BuildSearchCriteria(content, today, c, error));
    // The form asked for directories, but a content phrase overrides that and excludes them.
    // Hidden and Archive show the plain mapping of unchecked and partially checked.
    EXPECT_EQ(c.Attributes.Attribute(aiDirectory), fsUnset);
    EXPECT_EQ(c.Attributes.Attribute(aiHidden), fsUnset);
    EXPECT_EQ(c.Attributes.Attribute(aiArchive), fsIgnore);
    ASSERT_TRUE(BuildSearchCriteria(hex, today, c, error));
    EXPECT_TRUE(c.Content.IsBytePhrase());
    // The hexadecimal text becomes raw bytes: 41 and 42 are the codes of A and B.
    EXPECT_EQ(c.Content.PhraseVariants().Ansi, QByteArray("AB"));
    ASSERT_TRUE(BuildSearchCriteria(only, today, c, error));
    EXPECT_FALSE(c.Files.Subfolders());
}

// A location that is no absolute folder stops the search before it starts,
// named in the message, instead of searching below the process's folder.
TEST(SearchCriteriaTest, ARelativeLocationIsRefusedWithItsName)
{
    TSearchFormState form = DefaultForm();
    // The first folder is valid, so each entry of the list has to be checked, not just the start
    // of the text.
    form.Folders = "/srv;projects/old";
    TSearchCriteria criteria;
    QString error;
    EXPECT_FALSE(BuildSearchCriteria(form, QDate(2026, 1, 1), criteria, error));
    EXPECT_TRUE(error.contains("\"projects/old\"")) << error.toStdString();
    // A path with ".." in it still starts at the root, so it counts as absolute and is accepted.
    form.Folders = "/srv;/srv/../home";
    EXPECT_TRUE(BuildSearchCriteria(form, QDate(2026, 1, 1), criteria, error));
}

TEST(SearchCriteriaTest, HexadecimalThatIsNotIsRefusedWithItsText)
{
    // A character that is no hexadecimal digit, an odd number of digits, and a last byte with one
    // digit missing.
    for (const char *text : {"4G", "414", "41 4"}) {
        SCOPED_TRACE(text);
        TSearchFormState form = DefaultForm();
        form.Content = QLatin1String(text);
        form.Hexadecimal = true;
        TSearchCriteria criteria;
        // A phrase set beforehand shows that a refused form leaves the content criteria as they
        // were.
        criteria.Content.SetPhrase("before");
        QString error;
        EXPECT_FALSE(BuildSearchCriteria(form, QDate(2026, 1, 1), criteria, error));
        EXPECT_EQ(error, QLatin1String(text) + " is not a valid hexadecimal expression.\r\nHexadecimal expression can "
                                               "contain numbers from 0 to 9, letters from a to f and from A to F");
        EXPECT_EQ(criteria.Content.Phrase(), "before");
    }
}
