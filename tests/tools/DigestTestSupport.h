/*
 * Helpers for digest tests: a fixture whose bool parameter switches acceleration before each case,
 * a namer for the two variants, and functions that make input bytes, hash them and show bytes as
 * hex.
 */
#pragma once

#include "tools/DECHashBase.h"
#include "tools/DECUtil.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

// Runs a test once with the processor's digest instructions and once with
// the portable code, restoring the default afterwards.
class AccelerationParam : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { tools::SetDECAccelerationEnabled(GetParam()); }
    void TearDown() override { tools::SetDECAccelerationEnabled(true); }
};

inline std::string accelerationName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "accelerated" : "portable";
}

inline QByteArray hexOf(const QByteArray &bytes)
{
    return bytes.toHex();
}

inline QByteArray pseudoRandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // Seeding with the caller's value makes the bytes repeatable, so a failing size and seed can
    // be run again.
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

inline QByteArray digestOf(const tools::TDECHash *cls, const QByteArray &message)
{
    return cls->CreateHash()->CalcBytes(message);
}
