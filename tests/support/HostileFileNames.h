#pragma once

#include <QStringList>

// File names that would run "touch PWNED" (or change a command) if any
// program put them into a shell's text unquoted or quoted for the wrong
// place, with a line break, a leading '-' and field codes of their own.
inline QStringList HostileFileNames()
{
    return {
        QStringLiteral("song $(touch PWNED).mp3"),
        QStringLiteral("a`touch PWNED`.txt"),
        QStringLiteral("q'uo\"te.txt"),
        QStringLiteral("x'; touch PWNED; '.txt"),
        QStringLiteral("y\"; touch PWNED; \".txt"),
        QStringLiteral("semi;touch PWNED;.txt"),
        QStringLiteral("amp&touch PWNED&.txt"),
        QStringLiteral("line\nbreak $(touch PWNED).txt"),
        QStringLiteral("-rf"),
        QStringLiteral("back\\slash\\$(touch PWNED)\\.txt"),
        QStringLiteral("d$'x'$(touch PWNED)\\'.txt"),
        QStringLiteral("100%1 %2 %f %%.txt"),
    };
}

// The marker those names would create.
inline const char HostileMarker[] = "PWNED";
