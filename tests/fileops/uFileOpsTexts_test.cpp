/*
 * Checks that FileOpsText gives the installed language function's answer, or the English text when
 * none is installed or the constant is unknown to it.
 */
#include "fileops/uFileOpsTexts.h"

#include <QList>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cstring>

using namespace fileops;

namespace {

// A language that knows one constant.
QString German(const char *Key)
{
    // Echoing the key means "unknown": QMOpsTrdMove comes back unchanged, and the test then
    // expects Move.
    return std::strcmp(Key, "QMOpsTrdCopy") == 0 ? QStringLiteral("Kopieren") : QString::fromLatin1(Key);
}

} // namespace

TEST(FileOpsTexts, TheLanguageSetAtStartUpAnswersWhatItKnows)
{
    struct TCase {
        const char *Name;
        TFileOpsLanguage Language;
        const char *Key;
        const char *English;
        QString Expected;
    };
    const QList<TCase> cases = {
        {"no language yet", nullptr, "QMOpsTrdCopy", "Copy", QStringLiteral("Copy")},
        {"a known constant", German, "QMOpsTrdCopy", "Copy", QStringLiteral("Kopieren")},
        {"an unknown constant", German, "QMOpsTrdMove", "Move", QStringLiteral("Move")},
    };
    // The setting outlives the test body, so without this German would stay installed for later
    // tests.
    const auto restore = qScopeGuard([] { SetFileOpsLanguage(nullptr); });
    for (const TCase &c : cases) {
        SetFileOpsLanguage(c.Language);
        EXPECT_EQ(FileOpsText(c.Key, c.English), c.Expected) << c.Name;
    }
}
