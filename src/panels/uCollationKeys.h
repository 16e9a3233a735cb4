#pragma once

#include <QByteArray>
#include <QStringView>

#include <memory>

class QCollator;
struct UCollator;

namespace panels {

// Appends one code in UTF-8's layout, which keeps the order of the codes
// byte by byte; taken for lone surrogates too, so any text has a key.
void AppendOrderedCode(QByteArray &Key, char32_t Code);

// Sort keys in a collator's order, written one after another into a block
// of bytes: two texts compare as their keys do byte by byte, the shorter
// first when one begins the other, so a sort compares bytes and never calls
// the collator. The order is that of QCollator's sort keys with the same
// locale, case sensitivity, numeric mode and punctuation setting. One
// object serves one thread; a copy serves another.
class TCollationKeys {
public:
    explicit TCollationKeys(const QCollator &Settings);
    TCollationKeys(const TCollationKeys &Other);
    TCollationKeys &operator=(const TCollationKeys &) = delete;
    ~TCollationKeys();

    void Append(QByteArray &Bytes, QStringView Text) const;

private:
    struct TCloseCollator {
        void operator()(UCollator *Collator) const;
    };
    void AppendCodePoints(QByteArray &Bytes, QStringView Text) const;

    // None in the C locale (or when the locale's rules cannot be loaded),
    // which orders by code point.
    std::unique_ptr<UCollator, TCloseCollator> FCollator;
    bool FFoldCase = false;
};

} // namespace panels
