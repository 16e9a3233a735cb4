/*
 * Looks up user texts in the language manager, with built-in English ones to fall back on.
 */
#include "tools/uToolTexts.h"

#include "foundation/uLanguageManager.h"

namespace tools {

QString ToolText(const char *Key, const char *Default)
{
    QString text = foundation::LangConst(Key);
    // A text equal to its key, in either case, counts as untranslated.
    if (text.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0)
        text = QString::fromUtf8(Default);
    int value = 0;
    // "%s of %s" becomes "%1 of %2".
    for (qsizetype at = text.indexOf(QLatin1String("%s")); at >= 0; at = text.indexOf(QLatin1String("%s"), at))
        text.replace(at, 2, u'%' + QString::number(++value));
    return text;
}

QString ToolFormText(const char *Form, const char *Key, const char *Default)
{
    return foundation::LanguageManager().FormText(QLatin1String(Form), QLatin1String(Key), QString::fromUtf8(Default));
}

} // namespace tools
