#pragma once

#include <QByteArray>
#include <QCollator>
#include <QStringView>

struct UCollator;

namespace panels {

// Collation keys of names: byte strings that order as a QCollator set the
// same way compares the names, so a sort of many names makes each key once
// and then compares bytes. Made by ICU, which is QCollator's own back end
// here, with the attributes QCollator gives it; in the C locale QCollator
// compares UTF-16 code units, and so do these keys.
// One per thread: ICU collators are not shared while they work.
class TCollationKeys {
public:
    explicit TCollationKeys(const QCollator &Model);
    ~TCollationKeys();
    TCollationKeys(const TCollationKeys &) = delete;
    TCollationKeys &operator=(const TCollationKeys &) = delete;

    // Appends the key of Text to Bytes (no closing zero byte).
    void Append(QByteArray &Bytes, QStringView Text) const;

private:
    UCollator *FCollator = nullptr;
};

} // namespace panels
