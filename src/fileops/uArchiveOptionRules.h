#pragma once

#include "fileops/sevenzip.h"
#include "fileops/uNonWinFSBase.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// The rules by which the create-archive dialog offers compression options:
// the seven writable formats with their levels, methods, extensions and
// capabilities, and per method the dictionary, word, solid block and
// thread choices with their defaults and a memory estimate held against
// the installed memory. Pure: the machine's memory and processor count are
// handed in.
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMArcCompLvlStore;
extern QString QMArcCompLvlFastest;
extern QString QMArcCompLvlFast;
extern QString QMArcCompLvlNormal;
extern QString QMArcCompLvlMaximum;
extern QString QMArcCompLvlUltra;
extern QString QMArcSolidNone;
extern QString QMArcSolidAll;

struct TFormatInfo {
    QString Name;
    // Bit n set: level n is offered.
    quint32 LevelsMask;
    TArchiveType ArcType;
    // In ordinal order.
    std::vector<NCompressMethodID> MethodIDs;
    NCompressMethodID DefaultMethod;
    // ".*" keeps the source's own extension in front of the rest.
    QString Extension;
    QString ExtensionTar;
    bool Filter;
    bool Solid;
    bool MultiThread;
    bool SFX;
    bool Encrypt;
    bool EncryptFileNames;
    // Holds a single file.
    bool MonoFile;
};

constexpr int ArchiveFormatCount = 7;
const std::array<TFormatInfo, ArchiveFormatCount> &ArchiveFormats();

// The display name of a method ("PPMd" for both PPMd ids).
QString CompressMethodDisplayName(NCompressMethodID Method);
// The name of levels 0, 1, 3, 5, 7 and 9; empty for the others.
QString LevelName(int Level);
// -1 when the text names no level or method.
int LevelFromText(const QString &Text);
int MethodFromText(const QString &Text);

// What the estimate and the lists depend on outside the dialog.
struct TMachine {
    quint64 Memory = 0;
    int Processors = 1;
};
// This machine: total physical memory and online processors.
TMachine CurrentMachine();

// One option list: the texts shown, the value behind each, the selection
// (-1 none).
struct TOptionList {
    QStringList Texts;
    std::vector<quint64> Values;
    int Selected = -1;

    int Count() const { return int(Texts.size()); }
    void Add(const QString &Text, quint64 Value);
    // The selected value, or Fallback when nothing is selected.
    quint64 SelectedValue(quint64 Fallback = 0) const;
    // The last entry whose value is at most Limit; -1 when none is.
    int LastAtMost(quint64 Limit) const;
};

// A size as the lists show it: "64 MB", "500 KB", "100 B".
QString SizeLabel(quint64 Bytes);

// Bytes a compression needs: format, level, method, dictionary size and
// Threads (the thread list's selected index + 1; 0 without a list).
quint64 EstimateCompressionMemory(const TFormatInfo &Format, int Level, NCompressMethodID Method, quint64 Dictionary,
                                  int Threads);

TOptionList FillLevelList(const TFormatInfo &Format, int RememberedLevel);
TOptionList FillMethodList(const TFormatInfo &Format);
TOptionList FillDictionaryList(const TFormatInfo &Format, int Level, int Method, int Threads, quint64 Memory);
TOptionList FillWordSizeList(int Level, int Method);
// Values are exponents: 0 non-solid, 20..36 a block of 2^value bytes,
// 64 solid.
TOptionList FillSolidBlockList(const TFormatInfo &Format, int Level, const TOptionList &Dictionary);
TOptionList FillThreadList(const TFormatInfo &Format, int Method, int Processors);
TOptionList FillEncryptionList(const TFormatInfo &Format);

// The option lists of the create-archive dialog and how they rebuild one
// another when a choice changes.
class TArchiveOptionState {
public:
    explicit TArchiveOptionState(const TMachine &Machine) : FMachine(Machine) {}

    // A new format: levels (then methods, dictionary, word size), solid
    // blocks, threads and encryption methods.
    void SelectFormat(int Index, int RememberedLevel);
    void SelectLevel(int Index);
    void SelectMethod(int Index);
    void SelectDictionary(int Index);
    void SelectWordSize(int Index);
    void SelectThreads(int Index);
    void SelectEncryption(int Index) { Encryption.Selected = Index; }

    int FormatIndex() const { return FFormat; }
    const TFormatInfo &Format() const { return ArchiveFormats()[size_t(FFormat)]; }
    int Level() const;
    // What the controls are enabled for.
    bool SolidEnabled() const { return Format().Solid; }
    bool ThreadsEnabled() const { return Format().MultiThread; }
    bool TarFirstEnabled() const { return Format().ArcType != atTar; }
    bool PasswordEnabled() const { return Format().Encrypt; }
    bool EncryptNamesEnabled() const { return Format().EncryptFileNames; }

    // The numeric options of the record: level, method, dictionary, word
    // size, threads and solid block size.
    void FillCompressionOptions(TCompressionInfo &Info) const;

    TOptionList Levels;
    TOptionList Methods;
    TOptionList Dictionary;
    TOptionList WordSize;
    TOptionList SolidBlock;
    TOptionList Threads;
    TOptionList Encryption;

private:
    void RebuildMethods();
    void RebuildDictionaryAndWords();
    void RebuildSolid();
    void RebuildThreads();
    int ThreadCountForEstimate() const;

    TMachine FMachine;
    int FFormat = 0;
};

} // namespace fileops
