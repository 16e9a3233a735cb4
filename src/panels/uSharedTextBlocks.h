#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

// Texts of one listing, written one after another into shared blocks
// rather than one allocation each. Each text handed out is an ordinary
// QString or QByteArray holding a reference to its block: a copy stays valid
// after the listing goes, a change detaches it as usual, and a large folder
// pays neither an allocation nor an allocation header per text. A block
// goes with the last text that refers to it. One object serves one thread.
namespace panels {

template <class TText>
class TSharedTextBlocks {
public:
    using TChar = std::conditional_t<std::is_same_v<TText, QString>, char16_t, char>;
    using TView = std::conditional_t<std::is_same_v<TText, QString>, QStringView, QByteArrayView>;

    TSharedTextBlocks() = default;
    TSharedTextBlocks(const TSharedTextBlocks &) = delete;
    TSharedTextBlocks &operator=(const TSharedTextBlocks &) = delete;
    ~TSharedTextBlocks() { Release(); }

    // A copy of Parts joined, ended by a zero like every text of its kind.
    TText Add(std::initializer_list<TView> Parts)
    {
        qsizetype size = 0;
        for (const TView part : Parts)
            size += part.size();
        TChar *text = Reserve(size + 1);
        TChar *end = text;
        for (const TView part : Parts)
            end = std::copy_n(reinterpret_cast<const TChar *>(part.data()), part.size(), end);
        *end = 0;
        FUsed += size + 1;
        return Share(text, size);
    }

    // A copy of the Latin-1 text Text, as Add makes it.
    TText AddLatin1(QByteArrayView Text)
    {
        TChar *text = Reserve(Text.size() + 1);
        TChar *end = std::transform(Text.begin(), Text.end(), text, [](char Char) { return TChar(quint8(Char)); });
        *end = 0;
        FUsed += Text.size() + 1;
        return Share(text, Text.size());
    }

    // Each takes the other's block being filled.
    void Swap(TSharedTextBlocks &Other) noexcept
    {
        std::swap(FHeader, Other.FHeader);
        std::swap(FData, Other.FData);
        std::swap(FCapacity, Other.FCapacity);
        std::swap(FUsed, Other.FUsed);
    }

    // The last Size characters of Text, sharing its bytes (and ended by
    // the same zero).
    static TText Tail(const TText &Text, qsizetype Size)
    {
        TText tail = Text;
        tail.data_ptr().ptr += Text.size() - Size;
        tail.data_ptr().size = Size;
        return tail;
    }

private:
    using TData = QTypedArrayData<TChar>;
    static constexpr qsizetype FirstCapacity = 2048;
    static constexpr qsizetype LargestCapacity = 128 * 1024;

    TChar *Reserve(qsizetype Size)
    {
        if (FHeader && FUsed + Size <= FCapacity)
            return FData + FUsed;
        Release();
        FCapacity = std::max(Size, FCapacity == 0 ? FirstCapacity : std::min(FCapacity * 2, LargestCapacity));
        auto [header, data] = TData::allocate(FCapacity);
        if (!header)
            throw std::bad_alloc();
        FHeader = header;
        FData = data;
        FUsed = 0;
        return FData;
    }

    TText Share(TChar *Text, qsizetype Size)
    {
        FHeader->ref();
        return TText(typename TText::DataPointer(FHeader, Text, Size));
    }

    void Release()
    {
        if (FHeader && !FHeader->deref())
            TData::deallocate(FHeader);
        FHeader = nullptr;
    }

    TData *FHeader = nullptr;
    TChar *FData = nullptr;
    qsizetype FCapacity = 0;
    qsizetype FUsed = 0;
};

} // namespace panels
