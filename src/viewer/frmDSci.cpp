/*
 * Shows a file as read-only, syntax-coloured text in a QsciScintilla editor. OpenFile settles
 * language and encoding, then DecodeText turns the bytes into UTF-8 pieces: at once for small
 * files, else on a worker whose pieces FAppendTimer feeds to the editor until FinishLoad emits
 * OnFileLoaded. FLoadCancel, FLoad, FLoadRead and FPendingChunks describe a running load and are
 * reset together by StopLoading. Style files fill FExtensionMap and FStyleItems;
 * SetCurrentLanguage builds a lexer and applies the stored items to it.
 */
#include "viewer/frmDSci.h"

#include "foundation/libMsgDlgFcts.h"
#include "platform/RawFile.h"
#include "viewer/engine/NyxCodepages.h"
#include "viewer/uViewerModes.h"

#include "viewer/QsciIncludes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <type_traits>
#include <sys/stat.h>

namespace viewer {

using foundation::TColor;

namespace {

// Files up to this size load at once; larger ones are read and decoded on a
// worker and reach the editor in slices, one per turn of the event loop, so
// the first page shows while the rest arrives.
constexpr qint64 LoadAtOnceSize = 4 * 1024 * 1024;
constexpr qint64 LoadBlockSize = 1024 * 1024;
// The first piece is small, so the first page needs little reading.
constexpr qsizetype FirstSliceSize = 256 * 1024;
// Later slices are larger, so a big file needs fewer turns of the event loop.
constexpr qsizetype AppendSliceSize = 8 * 1024 * 1024;
constexpr qint64 XmlDeclarationBytes = 256;
constexpr int CodepageUtf8 = 65001;
constexpr int CodepageUtf16LE = 1200;
constexpr int CodepageUtf16BE = 1201;
constexpr int LineMarginIndex = 0;
constexpr int MaxStyle = 255;
constexpr unsigned long SearchFlagWholeWord = 2;
constexpr unsigned long SearchFlagMatchCase = 4;
constexpr long IndicatorRoundBox = 7;
constexpr long HighlightFillAlpha = 100;
constexpr long HighlightOutlineAlpha = 120;

using TLexerFactory = QsciLexer *(*)();

// The lexer of each language the view colours, by the names of
// CodeLanguages.
struct TLexerEntry {
    const char *Name;
    TLexerFactory Create;
};

// Gives every lexer class the same plain function type, so the table creates no lexer until one is
// chosen. The caller owns the result.
template <typename T> QsciLexer *Make() { return new T; }

const TLexerEntry Lexers[] = {
    {"Bash", Make<QsciLexerBash>},
    {"Batch", Make<QsciLexerBatch>},
    {"CMake", Make<QsciLexerCMake>},
    {"C++", Make<QsciLexerCPP>},
    {"C#", Make<QsciLexerCSharp>},
    {"CSS", Make<QsciLexerCSS>},
    {"CoffeeScript", Make<QsciLexerCoffeeScript>},
    {"D", Make<QsciLexerD>},
    {"Diff", Make<QsciLexerDiff>},
    {"Fortran", Make<QsciLexerFortran>},
    {"Fortran77", Make<QsciLexerFortran77>},
    {"HTML", Make<QsciLexerHTML>},
    {"IDL", Make<QsciLexerIDL>},
    {"Java", Make<QsciLexerJava>},
    {"JavaScript", Make<QsciLexerJavaScript>},
    {"JSON", Make<QsciLexerJSON>},
    {"Lua", Make<QsciLexerLua>},
    {"Makefile", Make<QsciLexerMakefile>},
    {"Markdown", Make<QsciLexerMarkdown>},
    {"Pascal", Make<QsciLexerPascal>},
    {"Perl", Make<QsciLexerPerl>},
    {"PO", Make<QsciLexerPO>},
    {"PostScript", Make<QsciLexerPostScript>},
    {"POV", Make<QsciLexerPOV>},
    {"Properties", Make<QsciLexerProperties>},
    {"Python", Make<QsciLexerPython>},
    {"Ruby", Make<QsciLexerRuby>},
    {"SQL", Make<QsciLexerSQL>},
    {"TCL", Make<QsciLexerTCL>},
    {"TeX", Make<QsciLexerTeX>},
    {"Verilog", Make<QsciLexerVerilog>},
    {"VHDL", Make<QsciLexerVHDL>},
    {"XML", Make<QsciLexerXML>},
    {"YAML", Make<QsciLexerYAML>},
};

// Case does not matter in Name. The entry's own spelling then becomes FCurrentLanguage; null means
// there is no lexer for the name.
const TLexerEntry *LexerEntry(const QString &Name)
{
    for (const TLexerEntry &entry : Lexers)
        if (Name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

// The alpha part is dropped. ParseColor reads this form back.
QString ColorText(const QColor &Color)
{
    return Color.name(QColor::HexRgb).toUpper();
}

// "#RRGGBB" or a colour name; an invalid colour when neither.
QColor ParseColor(QStringView Text)
{
    return QColor::fromString(Text.trimmed().left(20));
}

// The names the multi-language service knows for code pages, as far as
// XML files use them; "windows-N", "cpN", "ibmN" and "iso-8859-N" follow
// their numbers.
struct TCharsetName {
    const char *Name;
    int Codepage;
};
const TCharsetName CharsetNames[] = {
    {"utf-8", CodepageUtf8},      {"utf8", CodepageUtf8},       {"utf-16", CodepageUtf16LE},
    {"utf-16le", CodepageUtf16LE}, {"utf-16be", CodepageUtf16BE}, {"unicode", CodepageUtf16LE},
    {"ucs-2", CodepageUtf16LE},   {"utf-7", 65000},             {"us-ascii", 20127},
    {"ascii", 20127},             {"latin1", 28591},            {"koi8-r", 20866},
    {"koi8-u", 21866},            {"shift_jis", 932},           {"shift-jis", 932},
    {"sjis", 932},                {"x-sjis", 932},              {"big5", 950},
    {"gb18030", 54936},           {"hz-gb-2312", 52936},        {"iso-2022-jp", 50220},
    {"iso-2022-kr", 50225},       {"euc-cn", 51936},            {"x-euc-tw", 51950},
    {"macintosh", 10000},         {"x-mac-cyrillic", 10007},    {"iso-8859-8-i", 38598},
};

// Names the service does not know, with their code pages and aliases.
struct TCharsetAliases {
    int Codepage;
    const char *Aliases;
};
const TCharsetAliases FallbackAliases[] = {
    {874, "|cp874|windows-874|tis620|iso-8859-11|iso-ir-166|tis-620|tis620-0tis620.2529-1|tis620.2533-0|"
          "tis620.2533-1|thai8|"},
    {10021, "|macthai|x-mac-thai|mac-thai|"},
    {51932, "|euc-jp|eucjp|x-euc-jp|"},
    {1361, "|johab|korean.johab|"},
    {949, "|ks_c_5601-1987|ksc5601|euc-kr|euckr|x-euc-kr|"},
    {936, "|gbk|gb2312|"},
};

// "cp1251" with prefix "cp" gives 1251. A bare "cp", "cpx" or a number below 1 gives 0, which
// callers take as no match.
int NumberAfterPrefix(const QString &Name, QLatin1String Prefix)
{
    if (!Name.startsWith(Prefix))
        return 0;
    bool ok = false;
    const int number = QStringView(Name).mid(Prefix.size()).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// Parts 1 to 9 follow one rule, so part 2 gives 28592. Parts 11, 13 and 15 have their own pages,
// and other parts give 0.
int Iso8859Codepage(int Part)
{
    switch (Part) {
    case 11: return 874;
    case 13: return 28603;
    case 15: return 28605;
    default: return Part >= 1 && Part <= 9 ? 28590 + Part : 0;
    }
}

unsigned long SearchFlags(TCodeFindOptions AOptions)
{
    return (AOptions.WholeWord ? SearchFlagWholeWord : 0) | (AOptions.CaseSensitive ? SearchFlagMatchCase : 0);
}

// Names are compared with case, so the caller passes them in lower case, as XmlDeclaredCharset
// does. Exact names come first, then families with a number, then the alias lists; 0 means
// unknown.
int CodepageOfCharsetName(const QString &Name)
{
    for (const TCharsetName &known : CharsetNames)
        if (Name == QLatin1String(known.Name))
            return known.Codepage;
    // A name with a numeric part is settled here, even when the answer is 0; the alias lists are
    // then not asked.
    if (const int part = NumberAfterPrefix(Name, QLatin1String("iso-8859-")))
        return Iso8859Codepage(part);
    for (const char *prefix : {"windows-", "cp", "ibm", "dos-", "x-cp"})
        if (const int number = NumberAfterPrefix(Name, QLatin1String(prefix)))
            return number;
    // The bars on both sides let only whole aliases match: "|euc|" is not found in
    // "|euc-jp|eucjp|".
    const QString needle = u'|' + Name + u'|';
    for (const TCharsetAliases &entry : FallbackAliases)
        if (QLatin1String(entry.Aliases).contains(needle))
            return entry.Codepage;
    return 0;
}

} // namespace

TfrmScintilla::TfrmScintilla(QWidget *AOwner) : TCodeView(AOwner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FEditor = new QsciScintilla(this);
    layout->addWidget(FEditor);
    // Focus given to the view goes straight to the editor, so keys work without a click.
    setFocusProxy(FEditor);
    // DecodeText delivers UTF-8 whatever the file's encoding, and the editor has to read its bytes
    // the same way.
    FEditor->setUtf8(true);
    FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FEditor->setMarginLineNumbers(LineMarginIndex, true);
    FEditor->setCaretLineVisible(true);
    FEditor->setReadOnly(true);
    // Saved before a load sets the mask to 0; FinishLoad and Clear put this value back.
    FModEventMask = FEditor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    // Single shot with interval 0 gives one call on the next turn of the event loop. AppendPending
    // starts it again while pieces wait.
    FAppendTimer.setSingleShot(true);
    FAppendTimer.setInterval(0);
    connect(&FAppendTimer, &QTimer::timeout, this, &TfrmScintilla::AppendPending);
    connect(FEditor, &QsciScintilla::cursorPositionChanged, this, &TCodeView::OnPositionChanged);
    connect(FEditor, &QsciScintilla::selectionChanged, this, &TCodeView::OnPositionChanged);
    // Set before any style file is loaded, because SetStyles replaces or adds single entries in
    // this map.
    FExtensionMap = BuiltInCodeExtensionMap();
    ApplyEditorColours();
    UpdateLineNumberMargin();
    ApplyFoldMarkers(true);
}

TfrmScintilla::~TfrmScintilla()
{
    // Signals the worker but does not wait for it. The worker owns copies of the path and the
    // source settings and shares the flag, so it needs nothing of the view afterwards.
    StopLoading();
}

void TfrmScintilla::SetFilename(const QString &AValue)
{
    // Passes on the character set already held, so OpenFile does not detect one here.
    OpenFile(AValue, FCharSet);
}

void TfrmScintilla::OpenFile(const QString &AValue, std::optional<foundation::TStreamCharSet> AEncoding)
{
    FFilename = AValue;
    // Opened before anything is reset: if it fails, the text on show and a running load stay as
    // they are, though FFilename already has the new name.
    const std::unique_ptr<QFile> opened = platform::IsFilePath(AValue) ? platform::OpenFileForReading(AValue) : nullptr;
    if (!opened)
        return;
    QFile &file = *opened;
    StopLoading();
    // A read-only document takes neither the clearing nor the appended text. FinishLoad locks it
    // again.
    FEditor->setReadOnly(false);
    FEditor->clear();
    FCharSet = AEncoding ? *AEncoding : foundation::DetectStreamEncoding(file);
    // Detection may leave the file anywhere, and the peeks below must see its first bytes.
    file.seek(0);

    // The language is set before the encoding is settled, because AnsiCodepageOf looks for an XML
    // declaration only when the current language is XML. The first match is used; with no match
    // there is no lexer.
    const QStringList languages = getAllHighlighterByFileName(AValue);
    FLexerForMask = languages;
    SetCurrentLanguage(languages.value(0));

    TTextSource source;
    switch (FCharSet) {
    case foundation::csUnicode: source.Codepage = CodepageUtf16LE; break;
    case foundation::csUnicodeSwapped: source.Codepage = CodepageUtf16BE; break;
    case foundation::csUtf8:
        source.Codepage = CodepageUtf8;
        // The byte order mark is skipped, so it does not become an invisible first character of
        // the text.
        if (file.peek(3) == "\xEF\xBB\xBF")
            source.Skip = 3;
        break;
    case foundation::csAnsi: source.Codepage = AnsiCodepageOf(file); break;
    }
    if ((source.Codepage == CodepageUtf16LE && file.peek(2) == "\xFF\xFE")
        || (source.Codepage == CodepageUtf16BE && file.peek(2) == "\xFE\xFF"))
        source.Skip = 2;
    if (source.Codepage != CodepageUtf8 && source.Codepage != CodepageUtf16LE && source.Codepage != CodepageUtf16BE
        && !TNyCodepageConverter(source.Codepage).IsValid())
        source.Codepage = CodepageUtf8;
    // Holds the page really used, after an unknown page has fallen back to UTF-8.
    FSourceCodepage = source.Codepage;

    // Change notifications for every appended block make a large load
    // slow (each one looks at the whole text); they are off meanwhile.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    // A small file goes through the same queue, but all of it is appended before this call
    // returns, so OnFileLoaded fires inside OpenFile.
    if (file.size() <= LoadAtOnceSize) {
        file.seek(source.Skip);
        DecodeText(file, source.Codepage, nullptr, [this](QByteArray APiece) { FPendingChunks << APiece; });
        while (!FPendingChunks.isEmpty())
            AppendChunk();
        FinishLoad();
        return;
    }
    // The worker opens the file again by its name's bytes and hands the text
    // on in pieces; it stops when a new file is opened or the view ends.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    FLoadCancel = cancelled;
    FLoad = new QFutureWatcher<QByteArray>(this);
    connect(FLoad, &QFutureWatcherBase::resultReadyAt, this, [this, load = FLoad](int AIndex) {
        // The captured watcher is compared with the current one, so a signal of a replaced load
        // cannot put its text into the new file's.
        if (load != FLoad)
            return;
        // Result indexes arrive as the worker produces pieces, and the queue keeps that order for
        // the editor.
        FPendingChunks << load->resultAt(AIndex);
        if (!FAppendTimer.isActive())
            FAppendTimer.start();
    });
    connect(FLoad, &QFutureWatcherBase::finished, this, [this, load = FLoad] {
        if (load != FLoad)
            return;
        // The timer is started here even with an empty queue: when the worker delivered nothing,
        // AppendPending still has to run once to end the load.
        FLoadRead = true;
        if (!FAppendTimer.isActive())
            FAppendTimer.start();
    });
    // The lambda captures no view pointer, only values and the shared flag, because it runs on
    // another thread and may outlast the view.
    FLoad->setFuture(QtConcurrent::run([path = AValue, source, cancelled](QPromise<QByteArray> &APromise) {
        const std::unique_ptr<QFile> input = platform::OpenFileForReading(path);
        if (input && input->seek(source.Skip))
            DecodeText(*input, source.Codepage, cancelled.get(),
                       [&APromise](QByteArray APiece) { APromise.addResult(std::move(APiece)); });
    }));
}

void TfrmScintilla::Clear()
{
    // Stopping comes first, or pieces still in the queue would land in the emptied editor.
    StopLoading();
    // A load stopped halfway has left the notifications off, and no FinishLoad will follow to turn
    // them on.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(FModEventMask));
    FEditor->setReadOnly(false);
    FEditor->clear();
    FEditor->setReadOnly(true);
}

bool TfrmScintilla::IsLoading() const
{
    // FLoad stays set until AppendPending has put in the last piece, so this remains true after
    // the worker itself is done.
    return FLoad || !FPendingChunks.isEmpty();
}

void TfrmScintilla::StopLoading()
{
    // The worker looks at the flag before each block, so it ends soon after but may still finish
    // the block in hand.
    if (FLoadCancel)
        *FLoadCancel = true;
    FLoadCancel.reset();
    if (FLoad) {
        // Disconnected first, so the watcher sends the view nothing more between here and its
        // deferred deletion.
        FLoad->disconnect(this);
        FLoad->deleteLater();
        FLoad = nullptr;
    }
    FLoadRead = false;
    FAppendTimer.stop();
    FPendingChunks.clear();
}

// Reads from the file's current position to its end and hands out UTF-8 in order. It runs on the
// worker as well as on the GUI thread, so it works only with its arguments and must not touch the
// view.
void TfrmScintilla::DecodeText(QIODevice &AFile, int ACodepage, const std::atomic<bool> *ACancelled,
                               const std::function<void(QByteArray)> &AEmit)
{
    std::unique_ptr<TNyCodepageConverter> converter;
    std::optional<QStringDecoder> utf16;
    if (ACodepage == CodepageUtf16LE || ACodepage == CodepageUtf16BE)
        utf16.emplace(ACodepage == CodepageUtf16BE ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                      QStringConverter::Flag::Stateless);
    else if (ACodepage != CodepageUtf8)
        converter = std::make_unique<TNyCodepageConverter>(ACodepage);
    QByteArray piece;
    // The first limit is below one read block: 1 MiB of single-byte text passes 256 KiB at once,
    // so the first piece leaves after one read. Later pieces gather about 8 MiB.
    qsizetype pieceSize = FirstSliceSize;
    for (;;) {
        // A cancelled run drops what it has gathered, since nobody will show it.
        if (ACancelled && *ACancelled)
            return;
        // A read error ends the text with what was read.
        const QByteArray block = AFile.read(LoadBlockSize);
        if (block.isEmpty())
            break;
        // Bytes that are UTF-8 already pass unchanged. A piece may then end inside a character,
        // which is whole again once the next piece is appended.
        if (utf16)
            piece += QString(utf16->decode(block)).toUtf8();
        else if (converter)
            piece += converter->ToUnicode(block, false).toUtf8();
        else
            piece += block;
        if (piece.size() >= pieceSize) {
            // The exchange hands over the buffer and leaves an empty one to fill.
            AEmit(std::exchange(piece, QByteArray()));
            pieceSize = AppendSliceSize;
        }
    }
    // Each block went in with false because more text could follow; this empty call with true
    // tells the converter that the text is over.
    if (converter)
        piece += converter->ToUnicode({}, true).toUtf8();
    if (!piece.isEmpty())
        AEmit(std::move(piece));
}

void TfrmScintilla::AppendChunk()
{
    // The queue must not be empty here; both callers check that. The byte count goes along with
    // the pointer, so zero bytes inside the text are kept.
    const QByteArray piece = FPendingChunks.takeFirst();
    FEditor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(piece.size()),
                           piece.constData());
}

// The text goes in piece by piece, each on its own turn of the event loop:
// the window paints the first page and stays usable while the rest goes in.
void TfrmScintilla::AppendPending()
{
    if (!FPendingChunks.isEmpty()) {
        // Asked before appending. After the first piece the margin is fitted to the lines known so
        // far, so the first page looks right; FinishLoad fits it to the full count.
        const bool first = FEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0;
        AppendChunk();
        if (first)
            UpdateLineNumberMargin();
    }
    // Restarting the timer instead of looping lets paint and input events run between two slices.
    if (!FPendingChunks.isEmpty()) {
        FAppendTimer.start();
        return;
    }
    // The queue is empty but the worker is still reading. Its next piece, or its end, starts the
    // timer again.
    if (!FLoadRead)
        return;
    // Reset before FinishLoad, so IsLoading already answers false to whoever handles OnFileLoaded.
    StopLoading();
    FinishLoad();
}

void TfrmScintilla::FinishLoad()
{
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(FModEventMask));
    // Loading went in as ordinary edits; emptying the buffer keeps undo from taking the text out
    // again.
    FEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    UpdateLineNumberMargin();
    // The view opens with the caret at the start and nothing selected.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0UL);
    FEditor->setReadOnly(true);
    ApplyFoldMarkers(true);
    Q_EMIT OnFileLoaded();
}

// The page an ANSI text is read in: the locale's, or for XML the one its
// declaration names.
int TfrmScintilla::AnsiCodepageOf(QIODevice &AFile) const
{
    int codepage = ResolvedCodepageNumber(CodepageIndexAnsi);
    if (FCurrentLanguage == QLatin1String("XML")) {
        // Peeking leaves the file position alone. An unknown or absent name gives 0 and keeps the
        // locale's page.
        const int declared = XmlDeclaredCharset(AFile.peek(XmlDeclarationBytes));
        if (declared == CodepageUtf16LE || declared == CodepageUtf16BE)
            codepage = CodepageUtf8;
        else if (declared != 0)
            codepage = declared;
    }
    return codepage;
}

// For <?xml version="1.0" encoding="Windows-1251"?> the text is lowered, the part after encoding=
// begins with the quote, and the name up to the matching quote is windows-1251, which gives 1251.
// Anything incomplete on that way gives 0.
int TfrmScintilla::XmlDeclaredCharset(const QByteArray &AText)
{
    const QString text = QString::fromLatin1(AText.left(XmlDeclarationBytes)).trimmed().toLower();
    if (!text.startsWith(QLatin1String("<?xml version=")))
        return 0;
    const qsizetype at = text.indexOf(QLatin1String("encoding="));
    if (at < 0)
        return 0;
    const QString rest = text.mid(at + 9, 256).trimmed();
    if (rest.isEmpty())
        return 0;
    // The first character is taken as the quote, so single and double quotes both work.
    const qsizetype close = rest.indexOf(rest.at(0), 1);
    if (close < 0)
        return 0;
    const QString name = rest.mid(1, close - 1).trimmed();
    if (name.isEmpty())
        return 0;
    const int codepage = CodepageOfCharsetName(name);
    // A declaration that could be read byte by byte is not stored as UTF-16, so such a name is
    // answered with UTF-8.
    return codepage == CodepageUtf16LE || codepage == CodepageUtf16BE ? CodepageUtf8 : codepage;
}

QStringList TfrmScintilla::getAllHighlighterByFileName(const QString &AFilename) const
{
    return CodeLanguagesOfFile(FExtensionMap, AFilename);
}

void TfrmScintilla::SetCurrentLanguage(const QString &AValue)
{
    // A name outside the table selects the null language: no lexer, no extensions, plain colours.
    const TLexerEntry *entry = LexerEntry(AValue.trimmed());
    FCurrentLanguage = entry ? QLatin1String(entry->Name) : QLatin1String(NullLanguage);
    FCurrentExtensions.clear();
    for (const auto &[language, masks] : FExtensionMap)
        if (entry && language.compare(FCurrentLanguage, Qt::CaseInsensitive) == 0)
            FCurrentExtensions = masks;

    QsciLexer *previous = FLexer;
    FLexer = entry ? entry->Create() : nullptr;
    if (FLexer) {
        // The view becomes the owner, so the lexer in use dies with it.
        FLexer->setParent(this);
        // Styled before it is attached, so the editor takes over finished colours and fonts.
        ApplyLanguageStyles(FLexer);
    }
    FEditor->setLexer(FLexer);
    // Deleted only after the editor has switched over; until then the editor still refers to the
    // old lexer.
    delete previous;
    ApplyEditorColours();
    ApplyFoldMarkers(true);
}

// The lexer's own colours and font weights, written as a style item so
// that they take the same inversion as the items of style files.
QString TfrmScintilla::DefaultStyleValue(QsciLexer *ALexer, int AStyle) const
{
    // A bold blue style on the default paper becomes "fore:#0000FF,bold".
    QStringList parts{QLatin1String("fore:") + ColorText(ALexer->defaultColor(AStyle))};
    // The paper is written only when the style has one of its own. Without it ApplyStyleValue
    // reports no paper, and ApplyLanguageStyles gives the style the view's background.
    if (ALexer->defaultPaper(AStyle) != ALexer->defaultPaper())
        parts.append(QLatin1String("back:") + ColorText(ALexer->defaultPaper(AStyle)));
    const QFont font = ALexer->defaultFont(AStyle);
    if (font.bold())
        parts.append(QStringLiteral("bold"));
    if (font.italic())
        parts.append(QStringLiteral("italic"));
    return parts.join(u',');
}

void TfrmScintilla::ApplyLanguageStyles(QsciLexer *ALexer)
{
    const QFont base = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QColor background = foundation::ColorToQColor(FColorBackGround);
    // The lexer's own values are read before its defaults change: styles
    // without a colour of their own answer with the defaults.
    QList<QPair<int, QString>> defaults;
    // A style without a description is not one the lexer uses, so it is left out.
    for (int style = 0; style <= MaxStyle; ++style)
        if (!ALexer->description(style).isEmpty())
            defaults.append({style, DefaultStyleValue(ALexer, style)});
    ALexer->setDefaultFont(base);
    ALexer->setDefaultPaper(background);
    ALexer->setDefaultColor(foundation::ColorToQColor(FColorForeGround));
    for (auto [style, value] : defaults) {
        // ApplyStyleValue starts from the style's present font, so the base font has to be in
        // place before it.
        ALexer->setFont(base, style);
        bool handled = false;
        // Changes value in place: on a dark background the colours come back inverted.
        SciPropertyLoader1LoadItem(FCurrentLanguage, QStringLiteral("style"), style, value, handled);
        bool paperSet = false;
        ApplyStyleValue(ALexer, style, value, paperSet);
        if (!paperSet)
            ALexer->setPaper(background, style);
    }
    // The style files come last and so override the lexer's own look. Their colours were already
    // adjusted in SetStyles and are used as stored; adjusting them again would undo the inversion.
    for (const TSciPropertyItem &item : FStyleItems.value(FCurrentLanguage.toLower())) {
        bool paperSet = false;
        if (item.Name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0 && item.Number >= 0 &&
            item.Number <= MaxStyle)
            ApplyStyleValue(ALexer, item.Number, item.Value, paperSet);
    }
}

// "fore:#RRGGBB,back:#RRGGBB,bold,italic,underline,font:Name,size:N".
void TfrmScintilla::ApplyStyleValue(QsciLexer *ALexer, int AStyle, const QString &AValue, bool &APaperSet) const
{
    QFont font = ALexer->font(AStyle);
    // Elements apply from left to right, so a later one wins. Unknown words and invalid colours
    // are passed over and leave the style as it was.
    for (QStringView element : QStringView(AValue).split(u',')) {
        element = element.trimmed();
        // The four prefixes with a value all have five characters, hence the 5 in each call.
        const auto valueAfter = [element](int APrefixLength) { return element.mid(APrefixLength).trimmed(); };
        if (element.startsWith(QLatin1String("fore:"), Qt::CaseInsensitive)) {
            if (const QColor color = ParseColor(valueAfter(5)); color.isValid())
                ALexer->setColor(color, AStyle);
        } else if (element.startsWith(QLatin1String("back:"), Qt::CaseInsensitive)) {
            if (const QColor color = ParseColor(valueAfter(5)); color.isValid()) {
                ALexer->setPaper(color, AStyle);
                APaperSet = true;
            }
        } else if (element.startsWith(QLatin1String("font:"), Qt::CaseInsensitive)) {
            font.setFamily(valueAfter(5).toString());
        } else if (element.startsWith(QLatin1String("size:"), Qt::CaseInsensitive)) {
            // Text that is not a number reads as 0 and fails the range, so only sizes from 1 to
            // 199 take effect.
            if (const int size = valueAfter(5).toInt(); size > 0 && size < 200)
                font.setPointSize(size);
        } else if (element.compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0) {
            font.setBold(true);
        } else if (element.compare(QLatin1String("notbold"), Qt::CaseInsensitive) == 0) {
            font.setBold(false);
        } else if (element.compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0) {
            font.setItalic(true);
        } else if (element.compare(QLatin1String("notitalic"), Qt::CaseInsensitive) == 0) {
            font.setItalic(false);
        } else if (element.compare(QLatin1String("underline"), Qt::CaseInsensitive) == 0) {
            font.setUnderline(true);
        }
    }
    // The font is gathered in a copy and set once, after all elements are read.
    ALexer->setFont(font, AStyle);
}

void TfrmScintilla::SetExtensionMasks(const QString &ALanguage, const QString &AMasks)
{
    // Keeps one entry per language regardless of case. New masks replace the old ones and are not
    // merged with them.
    for (auto &[language, masks] : FExtensionMap)
        if (language.compare(ALanguage, Qt::CaseInsensitive) == 0) {
            masks = AMasks;
            return;
        }
    FExtensionMap.append({ALanguage, AMasks});
}

void TfrmScintilla::SetStyles(const QString &AFileName)
{
    // The absolute path is the key, so the same file reached by another relative path is not
    // loaded twice.
    const QString key = QFileInfo(AFileName).absoluteFilePath();
    if (FLoadedStyles.contains(key, Qt::CaseInsensitive))
        return;
    QList<TSciPropertyItem> items;
    // A failed load is not recorded, so the same file can be tried again.
    if (!LoadSciPropertyFile(AFileName, items))
        return;
    for (TSciPropertyItem &item : items) {
        // Extension items only change the file-to-language map and are not kept as styles.
        if (item.Category.compare(QLatin1String(SciExtensionsCategory), Qt::CaseInsensitive) == 0) {
            SetExtensionMasks(item.Name.trimmed(), item.Value);
            continue;
        }
        bool handled = false;
        // The value is adjusted before it is stored, so it carries the inversion that held at load
        // time. A later change of FColorsAreInverted does not reach stored items; they have to be
        // cleared and loaded again.
        SciPropertyLoader1LoadItem(item.Category, item.Name, item.Number, item.Value, handled);
        // The key is in lower case because ApplyLanguageStyles looks items up that way.
        FStyleItems[item.Category.toLower()].append(item);
    }
    FStyles = AFileName;
    FLoadedStyles.append(key);
    // Builds the current lexer again, so the new items show in the open text at once.
    SetCurrentLanguage(FCurrentLanguage);
}

void TfrmScintilla::ClearStyles()
{
    // Both lists go together: with the file names left in, SetStyles would skip those files and
    // the items would stay missing. The lexer in use keeps its colours until the language is set
    // again.
    FLoadedStyles.clear();
    FStyleItems.clear();
}

void TfrmScintilla::SciPropertyLoader1LoadItem(const QString &, const QString &AName, int, QString &AValue,
                                                bool &) const
{
    const QColor windowText = foundation::ColorToQColor(foundation::clWindowText);
    const QColor window = foundation::ColorToQColor(foundation::clWindow);
    // With inversion on, "fore:#000000,bold" becomes "fore:#FFFFFF,bold"; elements other than the
    // two colours stay as they are.
    if (AName.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
        QStringList elements = AValue.split(u',');
        for (QString &element : elements) {
            const bool fore = element.startsWith(QLatin1String("fore:"), Qt::CaseInsensitive);
            const bool back = element.startsWith(QLatin1String("back:"), Qt::CaseInsensitive);
            if (!fore && !back)
                continue;
            const QStringView text = QStringView(element).mid(5);
            // An empty colour stands for the system's window text or window colour, depending on
            // the prefix.
            const QColor color = text.trimmed().isEmpty() ? (fore ? windowText : window) : ParseColor(text);
            // AValue is written only after the loop, so one unreadable colour leaves the whole
            // item as it came.
            if (!color.isValid())
                return;
            element = element.left(5) + ColorText(InvertColorIfNeeded(color));
        }
        AValue = elements.join(u',');
    } else if (AName.compare(QLatin1String("foldmarginhighlightcolor"), Qt::CaseInsensitive) == 0 ||
               AName.compare(QLatin1String("foldmargincolor"), Qt::CaseInsensitive) == 0) {
        const QColor color = AValue.trimmed().isEmpty() ? window : ParseColor(AValue);
        if (color.isValid())
            AValue = ColorText(InvertColorIfNeeded(color));
    }
}

int TfrmScintilla::Brightness(const QColor &AColor)
{
    const double r = AColor.red(), g = AColor.green(), b = AColor.blue();
    // The weights add up to 1, so black gives 0, white 255 and any grey its own level. Pure red
    // gives 125, pure green 212.
    return int(std::nearbyint(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b)));
}

void TfrmScintilla::EvaluateIfColorsNeedInversion()
{
    // Must run after the background colour is set and before styles are loaded or a lexer is
    // built, since both read the flag. A grey of 128 still counts as dark.
    FColorsAreInverted = Brightness(foundation::ColorToQColor(FColorBackGround)) <= 128;
}

QColor TfrmScintilla::InvertColorIfNeeded(const QColor &AColor) const
{
    if (!FColorsAreInverted)
        return AColor;
    // Each channel is mirrored: #102030 becomes #EFDFCF.
    return QColor(255 - AColor.red(), 255 - AColor.green(), 255 - AColor.blue());
}

void TfrmScintilla::SetShowNonPrintable(bool AValue)
{
    FShowNonPrintable = AValue;
    FEditor->setEolVisibility(AValue);
    FEditor->setWhitespaceVisibility(AValue ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
}

bool TfrmScintilla::WordWrap() const
{
    return FEditor->wrapMode() != QsciScintilla::WrapNone;
}

void TfrmScintilla::SetWordWrap(bool AValue)
{
    FEditor->setWrapMode(AValue ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void TfrmScintilla::SetColorBackGround(TColor AValue)
{
    // Reaches the margins and, without a lexer, the text area. The styles of a lexer in use keep
    // the paper they got in ApplyLanguageStyles until the language is set again.
    FColorBackGround = AValue;
    ApplyEditorColours();
}

void TfrmScintilla::SetColorForeGround(TColor AValue)
{
    FColorForeGround = AValue;
    ApplyEditorColours();
}

void TfrmScintilla::SetColorBackGroundFoc(TColor AValue)
{
    FColorBackGroundFoc = AValue;
    ApplyEditorColours();
}

void TfrmScintilla::SetColorForeGroundFoc(TColor AValue)
{
    FColorForeGroundFoc = AValue;
    ApplyEditorColours();
}

void TfrmScintilla::SetColorBackGroundSel(TColor AValue)
{
    FColorBackGroundSel = AValue;
    ApplyEditorColours();
}

void TfrmScintilla::SetColorForeGroundSel(TColor AValue)
{
    FColorForeGroundSel = AValue;
    ApplyEditorColours();
}

// The selection's background takes the background colour and its text the
// foreground colour.
void TfrmScintilla::ApplyEditorColours()
{
    const QColor background = foundation::ColorToQColor(FColorBackGround);
    const QColor foreground = foundation::ColorToQColor(FColorForeGround);
    // With a lexer the paper and text colours belong to its styles, so they are set here only for
    // plain text.
    if (!FLexer) {
        FEditor->setPaper(background);
        FEditor->setColor(foreground);
    }
    FEditor->setMarginsBackgroundColor(background);
    FEditor->setMarginsForegroundColor(foreground);
    FEditor->setCaretLineBackgroundColor(foundation::ColorToQColor(FColorBackGroundFoc));
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETCARETLINEBACKALPHA, 256L);
    FEditor->setCaretForegroundColor(foundation::ColorToQColor(FColorForeGroundFoc));
    FEditor->setSelectionBackgroundColor(foundation::ColorToQColor(FColorBackGroundSel));
    FEditor->setSelectionForegroundColor(foundation::ColorToQColor(FColorForeGroundSel));
    // Comes after the general colours because a style file may name its own for the fold margin.
    ApplyFoldMarginItems();
}

// Fold-margin colours of the style files (the items outside any language
// section), after the editor's own.
void TfrmScintilla::ApplyFoldMarginItems()
{
    // Both start from the background, so without matching items the fold margin blends in. Items
    // are read in load order and a later one wins.
    QColor margin = foundation::ColorToQColor(FColorBackGround);
    QColor highlight = margin;
    for (const TSciPropertyItem &item : FStyleItems.value(QString())) {
        const QColor color = ParseColor(item.Value);
        if (!color.isValid())
            continue;
        if (item.Name.compare(QLatin1String("foldmargincolor"), Qt::CaseInsensitive) == 0)
            margin = color;
        else if (item.Name.compare(QLatin1String("foldmarginhighlightcolor"), Qt::CaseInsensitive) == 0)
            highlight = color;
    }
    FEditor->setFoldMarginColors(margin, highlight);
}

qint64 TfrmScintilla::TextLength() const
{
    // Counts bytes of the editor's UTF-8 text, not characters: an é counts 2. Offsets and
    // selection positions here use the same unit.
    return FEditor->SendScintilla(QsciScintillaBase::SCI_GETTEXTLENGTH);
}

qint64 TfrmScintilla::LineCount() const
{
    return FEditor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
}

qint64 TfrmScintilla::PosLine() const
{
    // Lines are counted from 0, here and in SetPosLine.
    return FEditor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                  static_cast<unsigned long>(PosOffset()));
}

void TfrmScintilla::SetPosLine(qint64 AValue)
{
    FEditor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, static_cast<unsigned long>(std::max<qint64>(AValue, 0)));
}

qint64 TfrmScintilla::PosOffset() const
{
    return FEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
}

void TfrmScintilla::SetPosOffset(qint64 AValue)
{
    FEditor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                           static_cast<unsigned long>(std::clamp<qint64>(AValue, 0, TextLength())));
}

int TfrmScintilla::PosPercent() const
{
    const qint64 length = TextLength();
    // An empty text has no percentage and would divide by zero. Offset 50 of 200 gives 25.
    return length == 0 ? 0 : int(PosOffset() * 100 / length);
}

void TfrmScintilla::SetPosPercent(int AValue)
{
    // The product is formed in 64 bits, so the percentage of a large text does not overflow int.
    SetPosOffset(qint64(std::clamp(AValue, 0, 100)) * TextLength() / 100);
}

qint64 TfrmScintilla::PosColumn() const
{
    int line = 0;
    int index = 0;
    // The index counts characters within the line from 0, so it can be smaller than a byte
    // distance.
    FEditor->getCursorPosition(&line, &index);
    return index;
}

qint64 TfrmScintilla::SelectionStart() const
{
    return FEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
}

qint64 TfrmScintilla::SelectionEnd() const
{
    return FEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
}

QString TfrmScintilla::SelectedText() const
{
    return FEditor->selectedText();
}

void TfrmScintilla::SetSelection(qint64 AAnchor, qint64 ACaret)
{
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(AAnchor), long(ACaret));
}

void TfrmScintilla::SelectAll()
{
    FEditor->selectAll();
}

void TfrmScintilla::SelectLine()
{
    int line = 0;
    int index = 0;
    FEditor->getCursorPosition(&line, &index);
    FEditor->setSelection(line, 0, line, FEditor->lineLength(line));
}

void TfrmScintilla::SelectWordAtCaret()
{
    // An existing selection is kept rather than replaced by a word.
    if (FEditor->hasSelectedText())
        return;
    const unsigned long caret = FEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    // The final 1 limits the search to word characters. Between blanks or punctuation both ends
    // equal the caret, and nothing is selected.
    const long start = FEditor->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, caret, 1L);
    const long end = FEditor->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, caret, 1L);
    if (end > start)
        FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), end);
}

void TfrmScintilla::Copy()
{
    FEditor->copy();
}

qint64 TfrmScintilla::FirstVisiblePosition() const
{
    // With wrapping or closed folds a row on the screen is not a line of the text, so the row is
    // translated first. The answer is the start of that text line, even if the view begins in one
    // of its wrapped rows.
    const long visible = FEditor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    return FEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                  FEditor->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, visible));
}

void TfrmScintilla::SetFirstVisiblePosition(qint64 APosition)
{
    // The way back: position to text line, text line to screen row. Going through the text keeps
    // the place when wrapping or folding has changed in between.
    const long line = FEditor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                             static_cast<unsigned long>(std::max<qint64>(APosition, 0)));
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                           FEditor->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, line));
}

qint64 TfrmScintilla::FindInRange(const QByteArray &AText, TCodeFindOptions AOptions, qint64 AFrom, qint64 ATo,
                                  qint64 &AEnd)
{
    // A target search leaves caret and selection alone. Scintilla searches backward when AFrom
    // lies behind ATo.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(AFrom), long(ATo));
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, SearchFlags(AOptions));
    const long at = FEditor->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                           static_cast<unsigned long>(AText.size()), AText.constData());
    // AEnd is written only for a hit; on a miss the result is negative and AEnd keeps the caller's
    // value.
    if (at >= 0)
        AEnd = FEditor->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
    return at;
}

qint64 TfrmScintilla::FindFromCaret(const QByteArray &AText, TCodeFindOptions AOptions, qint64 ACaret,
                                    bool ABackward)
{
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(ACaret));
    // The next and previous searches begin at this anchor, which is taken from the selection, so
    // the caret is placed first. A hit becomes the selection, but the view does not scroll to it.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SEARCHANCHOR);
    // The editor reads the text up to its terminating zero.
    const long at = FEditor->SendScintilla(ABackward ? QsciScintillaBase::SCI_SEARCHPREV
                                                     : QsciScintillaBase::SCI_SEARCHNEXT,
                                           SearchFlags(AOptions), AText.constData());
    if (at < 0) {
        const unsigned long start = FEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        FEditor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, start);
    }
    return at;
}

qint64 TfrmScintilla::PositionAfter(qint64 APosition) const
{
    // Steps over a whole character, so the result does not fall inside a multi-byte one.
    return FEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(APosition));
}

qint64 TfrmScintilla::PositionBefore(qint64 APosition) const
{
    return FEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, static_cast<unsigned long>(APosition));
}

void TfrmScintilla::ShowRange(qint64 AStart, qint64 AEnd)
{
    const long line =
        FEditor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(AStart));
    // A line inside a closed fold is opened first; otherwise the selection would lie on a hidden
    // line.
    FEditor->SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLE, static_cast<unsigned long>(line));
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(AStart), long(AEnd));
    // Scrolls to the caret, which the selection above has put at AEnd.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

void TfrmScintilla::ClearHighlight()
{
    // Clearing and filling work on the current indicator, so it is chosen first.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(HighlightIndicator));
    FEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, long(TextLength()));
}

void TfrmScintilla::HighlightAll(const QByteArray &AText, TCodeFindOptions AOptions, const QColor &AColor)
{
    const qint64 length = TextLength();
    // An empty search returns before the clearing below, so earlier marks stay.
    if (length == 0 || AText.isEmpty())
        return;
    constexpr unsigned long indicator = HighlightIndicator;
    FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, indicator, IndicatorRoundBox);
    FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, indicator, AColor);
    FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, indicator, 1L);
    FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, indicator, HighlightFillAlpha);
    FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETOUTLINEALPHA, indicator, HighlightOutlineAlpha);
    // Removes the old marks and leaves this indicator current, which the fill calls in the loop
    // rely on.
    ClearHighlight();
    qint64 start = 0;
    while (start < length) {
        qint64 end = 0;
        const qint64 at = FindInRange(AText, AOptions, start, length, end);
        if (at < 0)
            break;
        FEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(at),
                               long(end - at));
        // A hit that does not reach past the start would be found again without end, so the loop
        // stops.
        if (end <= start)
            break;
        // The next search begins behind the hit, so marks do not overlap: "aa" in "aaaa" marks 0
        // to 2 and 2 to 4.
        start = end;
    }
}

// The editor's text in runs of one style, each a span with the lexer's
// colours for that style.
QByteArray TfrmScintilla::ColouredHtml(const QString &ATitle)
{
    const auto htmlColor = [](const QColor &AColor) { return AColor.name(QColor::HexRgb); };
    // The editor styles lazily, as far as it has painted.
    FEditor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    const long length = FEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // The spare byte takes the terminating zero that the editor writes; truncate then removes it.
    QByteArray bytes(length + 1, '\0');
    FEditor->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1), bytes.data());
    bytes.truncate(length);
    const QColor paper = FLexer ? FLexer->defaultPaper() : FEditor->palette().base().color();
    QString html = QLatin1String("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>")
                   + ATitle.toHtmlEscaped() + QLatin1String("</title></head>\n<body style=\"background:")
                   + htmlColor(paper) + QLatin1String("\"><pre style=\"font-family:monospace\">");
    long start = 0;
    while (start < length) {
        const int style = int(FEditor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, start));
        // A run grows while the style stays the same: bytes 0 to 2 in one style and byte 3 in
        // another close the first run at 3.
        long end = start + 1;
        while (end < length && FEditor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, end) == style)
            ++end;
        // Escaped after cutting, because escaping changes the length and the run's bounds count
        // bytes of the raw text.
        const QString text = QString::fromUtf8(bytes.mid(start, end - start)).toHtmlEscaped();
        if (FLexer) {
            const QFont font = FLexer->font(style);
            html += QLatin1String("<span style=\"color:") + htmlColor(FLexer->color(style))
                    + (font.bold() ? QLatin1String(";font-weight:bold") : QLatin1String(""))
                    + (font.italic() ? QLatin1String(";font-style:italic") : QLatin1String("")) + QLatin1String("\">")
                    + text + QLatin1String("</span>");
        } else {
            html += text;
        }
        start = end;
    }
    html += QLatin1String("</pre></body></html>\n");
    return html.toUtf8();
}

std::unique_ptr<QPrinter> TfrmScintilla::NewPrinter() const
{
    // Print accepts only this printer type, so callers should take their printer from here.
    return std::make_unique<QsciPrinter>();
}

bool TfrmScintilla::Print(QPrinter &APrinter)
{
    // Another kind of QPrinter gives null here, and the result is false with nothing printed.
    auto *printer = dynamic_cast<QsciPrinter *>(&APrinter);
    return printer && printer->printRange(FEditor);
}

int TfrmScintilla::LineNumberMarginWidth() const
{
    return FEditor->marginWidth(LineMarginIndex);
}

void TfrmScintilla::UpdateLineNumberMargin()
{
    const qint64 lines = LineCount();
    // The width grows with the digits of the line count: 5 lines give 16 pixels, 50 give 24, 500
    // give 32, and from 1000 on it stays at 40.
    const int width = lines < 10 ? 16 : lines < 100 ? 24 : lines < 1000 ? 32 : 40;
    FEditor->setMarginWidth(LineMarginIndex, width);
}

void TfrmScintilla::ApplyFoldMarkers(bool AFolding)
{
    constexpr long FoldLineBelowIfNotExpanded = 16;
    FEditor->setFolding(AFolding ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle);
    // Draws a line below a collapsed fold, so hidden text leaves a visible trace.
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETFOLDFLAGS, FoldLineBelowIfNotExpanded);
}

void TfrmScintilla::FrameEnter()
{
    // Focus goes to the editor only if it can take it.
    if (foundation::CanFocusControl(FEditor))
        FEditor->setFocus();
}

void TfrmScintilla::focusInEvent(QFocusEvent *AEvent)
{
    QWidget::focusInEvent(AEvent);
    FrameEnter();
}

} // namespace viewer

// Ties the factory to the function pointer type used for it: a signature that drifts apart stops
// the build instead of failing at the call.
static_assert(std::is_same_v<decltype(&qm_viewer_make_code_view), viewer::TMakeCodeViewEntry>);

// AParent owns the new view through Qt's parent rule; with a null parent the caller has to delete
// it.
viewer::TCodeView *qm_viewer_make_code_view(QWidget *AParent)
{
    return new viewer::TfrmScintilla(AParent);
}
