#pragma once

#include <QByteArray>
#include <QStringBuilder>

#include <random>

// Line i of a generated source text, with the repeated lines real sources
// have ("}" and blank lines).
inline QByteArray SourceLine(int i)
{
    switch (i % 16) {
    case 3:
    case 11:
        return "}";
    case 7:
        return "";
    default:
        return "    line " + QByteArray::number(i) + " = value;";
    }
}

// The generated text of count lines with about perMille lines in a thousand
// deleted, inserted or changed at random places; the same seed gives the
// same text, so two seeds give two versions of one source.
inline QByteArray ManyLines(int count, unsigned perMille, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const unsigned roll = random() % 1000;
        const unsigned change = roll < perMille ? roll % 3 : 3;
        if (change == 0)
            continue;
        if (change == 1)
            text += "inserted " + QByteArray::number(i) + '\n';
        text += (change == 2 ? "changed " + QByteArray::number(i) : SourceLine(i)) + '\n';
    }
    return text;
}
