#pragma once

// Pieces of the large text files the search benchmarks read.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <span>

// About size bytes of the words in a fixed random order, in lines of about
// 72 columns; the same words give the same text every run.
inline QByteArray RandomWordsText(qint64 size, std::span<const char *const> words)
{
    QRandomGenerator random(42);
    QByteArray text;
    text.reserve(size + 16);
    int column = 0;
    while (text.size() < size) {
        const char *word = words[random.bounded(int(words.size()))];
        text += word;
        column += int(qstrlen(word)) + 1;
        text += column > 72 ? '\n' : ' ';
        if (column > 72)
            column = 0;
    }
    text.truncate(size);
    return text;
}

// Reads the file once so that every run finds it in the page cache.
inline bool ReadIntoPageCache(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.read(1 << 20).isEmpty()) {
    }
    return true;
}

// Runs the benchmarks once prepare has written their file into a fresh
// folder below $QM_BENCH_DIR (default: the temporary folder); the folder
// goes when they end.
inline int RunBenchmarksOverFile(int argc, char **argv, const std::function<bool(const QTemporaryDir &)> &prepare)
{
    benchmark::Initialize(&argc, argv);
    const QString base = qEnvironmentVariable("QM_BENCH_DIR", QDir::tempPath());
    QTemporaryDir dir(base + QStringLiteral("/qm-bench-XXXXXX"));
    if (!dir.isValid() || !prepare(dir)) {
        std::fprintf(stderr, "cannot create the 1 GiB file in %s\n", qPrintable(base));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
