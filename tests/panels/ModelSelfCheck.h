#pragma once

#include <QStringList>

#include <gtest/gtest.h>

// A list model's own invariants (indexes, sort order, ".." first, counters),
// checked after each change a model test makes.
#define EXPECT_MODEL_CONSISTENT(Model)                                                                                \
    do {                                                                                                              \
        const QStringList problems_ = (Model).ConsistencyProblems();                                                  \
        EXPECT_TRUE(problems_.isEmpty()) << problems_.join(QLatin1Char('\n')).toStdString();                          \
    } while (false)
