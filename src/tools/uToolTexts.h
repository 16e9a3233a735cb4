#pragma once

#include <QString>

// The tools' user texts: the language file's, like every window's, else
// the built-in English one.
namespace tools {

// A message by its language key. Its "%s" marks stand for its values in
// their order (as in the language files): they become %1, %2, ... for
// QString::arg.
QString ToolText(const char *Key, const char *Default);
// A control's text ("Component.Property") in the section of its window.
QString ToolFormText(const char *Form, const char *Key, const char *Default);

} // namespace tools
