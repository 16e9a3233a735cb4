#pragma once

#include <QCompleter>
#include <QStringList>

// What the completer of a path box offers for a typed text, sorted.
inline QStringList CompletionsOf(QCompleter *Completer, const QString &Typed)
{
    Completer->setCompletionPrefix(Typed);
    QStringList found;
    for (int i = 0; Completer->setCurrentRow(i); ++i)
        found.append(Completer->currentCompletion());
    found.sort();
    return found;
}
