#include "viewer/NyxRTFReader.h"

#include "viewer/engine/NyxCodepages.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace viewer {

namespace {

constexpr int DefaultAnsiCodepage = 1252;
constexpr int MaxControlWordLength = 32;
constexpr int MaxUnicodeSkip = 16;

enum class TDestination { Text, FontTable, ColorTable, FieldInstruction, Skip };

// What a group inherits from its parent and loses at its closing brace.
struct TGroupState {
    TDestination Destination = TDestination::Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    int Font = -1;
    int HalfPoints = 24;
    int Foreground = 0;
    int Background = 0;
    int UnicodeSkip = 1;
    QString Href;
};

struct TFont {
    QString Name;
    int Codepage = 0; // 0: the document's
};

// Windows character-set numbers of \fcharset and the code pages they mean.
int CodepageOfCharset(int charset)
{
    static const QHash<int, int> pages = {
        {77, 10000}, {128, 932}, {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {161, 1253}, {162, 1254},
        {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
    };
    return pages.value(charset, 0);
}

bool IsSkippedDestination(QByteArrayView word)
{
    static const char *const skipped[] = {
        "pict",       "object",     "stylesheet", "info",         "header",     "headerl",     "headerr",
        "headerf",    "footer",     "footerl",    "footerr",      "footerf",    "footnote",    "themedata",
        "colorschememapping",       "datastore",  "latentstyles", "listtable",  "listoverridetable",
        "rsidtbl",    "generator",  "xmlnstbl",   "filetbl",      "revtbl",     "nonshppict",  "pntext",
        "pntxta",     "pntxtb",     "bkmkstart",  "bkmkend",      "private",    "annotation",  "atnid",
        "atnauthor",  "comment",    "template",   "userprops",    "xe",         "tc",          "txe",
    };
    for (const char *name : skipped)
        if (word == QByteArrayView(name))
            return true;
    return false;
}

// The target of a field instruction such as HYPERLINK "https://x" \o "tip".
QString HyperlinkTarget(const QString &instruction)
{
    const QString trimmed = instruction.trimmed();
    if (!trimmed.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    const QString rest = trimmed.mid(9).trimmed();
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
        return end < 0 ? rest.mid(1) : rest.mid(1, end - 1);
    }
    return rest.section(QLatin1Char(' '), 0, 0);
}

class TParser {
public:
    TParser(QByteArrayView input, QTextDocument &document, const TNyRtfLimits &limits)
        : FIn(input), FLimits(limits), FCursor(&document)
    {
    }

    void Run()
    {
        // The header's own brace opens the document group.
        FPos = 1;
        while (FPos < FIn.size() && !FDone)
            Step();
        FlushText();
        DropTrailingEmptyBlock();
    }

private:
    void Step()
    {
        const char c = FIn[FPos++];
        switch (c) {
        case '{': OpenGroup(); break;
        case '}': CloseGroup(); break;
        case '\\': ReadControl(); break;
        case '\r':
        case '\n': break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                TextByte(c);
        }
    }

    void OpenGroup()
    {
        FlushText();
        FSkipChars = 0;
        if (FOverflow > 0 || static_cast<int>(FStack.size()) >= FLimits.MaxDepth) {
            ++FOverflow;
            return;
        }
        FStack.push_back(FState);
    }

    void CloseGroup()
    {
        FlushText();
        FSkipChars = 0;
        if (FOverflow > 0) {
            --FOverflow;
            return;
        }
        if (FStack.empty()) {
            FDone = true;
            return;
        }
        if (FState.Destination == TDestination::FontTable)
            CommitFontName();
        TGroupState parent = std::move(FStack.back());
        FStack.pop_back();
        if (FState.Destination == TDestination::FieldInstruction && parent.Destination != TDestination::FieldInstruction)
            parent.Href = HyperlinkTarget(FFieldInstruction);
        FState = std::move(parent);
    }

    bool Skipping() const { return FOverflow > 0 || FState.Destination == TDestination::Skip; }

    // A character of the fallback that follows \uN is dropped, not read.
    bool ConsumeSkippedChar()
    {
        if (FSkipChars == 0)
            return false;
        --FSkipChars;
        return true;
    }

    void TextByte(char c)
    {
        if (ConsumeSkippedChar() || Skipping())
            return;
        switch (FState.Destination) {
        case TDestination::ColorTable:
            if (c == ';')
                CommitColor();
            return;
        case TDestination::FontTable:
            if (c == ';')
                CommitFontName();
            else
                FFontName.append(c);
            return;
        default:
            FBytes.append(c);
        }
    }

    void ReadControl()
    {
        if (FPos >= FIn.size())
            return;
        const char c = FIn[FPos];
        if (IsLetter(c)) {
            ReadControlWord();
            return;
        }
        ++FPos;
        if (c == '\'') {
            ReadHexByte();
            return;
        }
        FlushBytes();
        if (c == '*') {
            FIgnorableNext = true;
            return;
        }
        if (ConsumeSkippedChar())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}': TextByte(c); break;
        case '~': AppendChar(QChar(0x00A0)); break;
        case '_': AppendChar(QChar(0x2011)); break;
        case '\r':
        case '\n': NewParagraph(); break;
        default: break; // \- \: \| and unknown symbols show nothing
        }
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    static int HexValue(char c)
    {
        if (IsDigit(c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    void ReadHexByte()
    {
        if (FPos + 2 > FIn.size())
            return;
        const int high = HexValue(FIn[FPos]);
        const int low = HexValue(FIn[FPos + 1]);
        if (high < 0 || low < 0)
            return;
        FPos += 2;
        if (ConsumeSkippedChar() || Skipping())
            return;
        const char byte = static_cast<char>(high * 16 + low);
        if (FState.Destination == TDestination::FontTable)
            FFontName.append(byte);
        else if (FState.Destination != TDestination::ColorTable)
            FBytes.append(byte);
    }

    void ReadControlWord()
    {
        const qsizetype start = FPos;
        while (FPos < FIn.size() && IsLetter(FIn[FPos]))
            ++FPos;
        const QByteArrayView word = FIn.sliced(start, qMin<qsizetype>(FPos - start, MaxControlWordLength));
        bool hasParameter = false;
        const int parameter = ReadParameter(hasParameter);
        if (FPos < FIn.size() && FIn[FPos] == ' ')
            ++FPos;
        FlushBytes();
        const bool ignorable = std::exchange(FIgnorableNext, false);
        if (ConsumeSkippedChar())
            return;
        if (FOverflow > 0)
            return;
        if (word == "bin") {
            SkipBinary(hasParameter ? parameter : 0);
            return;
        }
        if (FState.Destination == TDestination::Skip)
            return;
        if (!Destination(word) && ignorable) {
            FlushText();
            FState.Destination = TDestination::Skip;
            return;
        }
        Apply(word, hasParameter, parameter);
    }

    // Digits beyond what an int holds are read and clamped, so a huge
    // number is one parameter, not a run of text.
    int ReadParameter(bool &hasParameter)
    {
        bool negative = false;
        if (FPos + 1 < FIn.size() && FIn[FPos] == '-' && IsDigit(FIn[FPos + 1])) {
            negative = true;
            ++FPos;
        }
        qint64 value = 0;
        while (FPos < FIn.size() && IsDigit(FIn[FPos])) {
            hasParameter = true;
            value = qMin<qint64>(value * 10 + (FIn[FPos] - '0'), std::numeric_limits<int>::max());
            ++FPos;
        }
        return static_cast<int>(negative ? -value : value);
    }

    void SkipBinary(int count)
    {
        if (count > 0)
            FPos += qMin<qsizetype>(count, FIn.size() - FPos);
    }

    // Handles a word that starts a destination; false for any other word.
    bool Destination(QByteArrayView word)
    {
        TDestination destination;
        if (word == "fonttbl")
            destination = TDestination::FontTable;
        else if (word == "colortbl")
            destination = TDestination::ColorTable;
        else if (word == "fldinst") {
            destination = TDestination::FieldInstruction;
            FFieldInstruction.clear();
        } else if (word == "fldrslt")
            destination = TDestination::Text;
        else if (IsSkippedDestination(word))
            destination = TDestination::Skip;
        else
            return false;
        FlushText();
        FState.Destination = destination;
        return true;
    }

    void Apply(QByteArrayView word, bool hasParameter, int parameter)
    {
        const bool on = !hasParameter || parameter != 0;
        if (FState.Destination == TDestination::FontTable) {
            ApplyFontTableWord(word, parameter);
            return;
        }
        if (FState.Destination == TDestination::ColorTable) {
            ApplyColorTableWord(word, parameter);
            return;
        }
        if (word == "u") {
            AppendChar(QChar(static_cast<char16_t>(parameter)));
            FSkipChars = FState.UnicodeSkip;
        } else if (word == "uc")
            FState.UnicodeSkip = qBound(0, parameter, MaxUnicodeSkip);
        else if (word == "ansicpg" && parameter > 0)
            FDocumentCodepage = parameter;
        else if (word == "mac")
            FDocumentCodepage = 10000;
        else if (word == "pc")
            FDocumentCodepage = 437;
        else if (word == "pca")
            FDocumentCodepage = 850;
        else if (word == "deff")
            FDefaultFont = parameter;
        else if (word == "par" || word == "sect" || word == "page")
            NewParagraph();
        else if (word == "line")
            AppendChar(QChar::LineSeparator);
        else if (word == "tab")
            AppendChar(QLatin1Char('\t'));
        else if (word == "pard")
            SetAlignment(Qt::AlignLeft);
        else if (word == "ql")
            SetAlignment(Qt::AlignLeft);
        else if (word == "qc")
            SetAlignment(Qt::AlignHCenter);
        else if (word == "qr")
            SetAlignment(Qt::AlignRight);
        else if (word == "qj")
            SetAlignment(Qt::AlignJustify);
        else
            ApplyCharacterWord(word, on, parameter);
    }

    void ApplyCharacterWord(QByteArrayView word, bool on, int parameter)
    {
        static const QHash<QByteArray, char16_t> symbols = {
            {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},  {"lquote", 0x2018}, {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
        };
        FlushText();
        if (word == "plain") {
            const TGroupState reset;
            FState.Bold = reset.Bold;
            FState.Italic = reset.Italic;
            FState.Underline = reset.Underline;
            FState.Strike = reset.Strike;
            FState.HalfPoints = reset.HalfPoints;
            FState.Font = FDefaultFont;
            FState.Foreground = reset.Foreground;
            FState.Background = reset.Background;
        } else if (word == "b")
            FState.Bold = on;
        else if (word == "i")
            FState.Italic = on;
        else if (word == "strike")
            FState.Strike = on;
        else if (word == "ulnone")
            FState.Underline = false;
        else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "ulwave" || word == "uldash")
            FState.Underline = on;
        else if (word == "f")
            FState.Font = parameter;
        else if (word == "fs")
            FState.HalfPoints = qBound(2, parameter, 3276);
        else if (word == "cf")
            FState.Foreground = parameter;
        else if (word == "cb" || word == "highlight")
            FState.Background = parameter;
        else if (const auto symbol = symbols.constFind(word.toByteArray()); symbol != symbols.cend())
            AppendChar(QChar(*symbol));
    }

    void ApplyFontTableWord(QByteArrayView word, int parameter)
    {
        if (word == "f") {
            CommitFontName();
            FFontId = parameter;
        } else if (word == "fcharset")
            FFonts[FFontId].Codepage = CodepageOfCharset(parameter);
    }

    void ApplyColorTableWord(QByteArrayView word, int parameter)
    {
        const int component = qBound(0, parameter, 255);
        if (word == "red")
            FRed = component;
        else if (word == "green")
            FGreen = component;
        else if (word == "blue")
            FBlue = component;
        else
            return;
        FColorGiven = true;
    }

    void CommitColor()
    {
        FColors.append(FColorGiven ? QColor(FRed, FGreen, FBlue) : QColor());
        FRed = FGreen = FBlue = 0;
        FColorGiven = false;
    }

    void CommitFontName()
    {
        if (FFontName.isEmpty())
            return;
        FFonts[FFontId].Name = Decode(FFontName, CodepageOfFont(FFontId)).trimmed();
        FFontName.clear();
    }

    // Text before any \f is in the default font of \deff.
    int EffectiveFont() const { return FState.Font >= 0 ? FState.Font : FDefaultFont; }

    int CodepageOfFont(int font) const
    {
        const auto found = FFonts.constFind(font);
        return found != FFonts.cend() && found->Codepage != 0 ? found->Codepage : FDocumentCodepage;
    }

    QString Decode(const QByteArray &bytes, int codepage)
    {
        auto &converter = FConverters[codepage];
        if (!converter)
            converter = std::make_unique<TNyCodepageConverter>(codepage);
        if (!converter->IsValid())
            return QString::fromLatin1(bytes);
        converter->Reset();
        return converter->ToUnicode(bytes, true);
    }

    void FlushBytes()
    {
        if (FBytes.isEmpty())
            return;
        const QString text = Decode(FBytes, CodepageOfFont(EffectiveFont()));
        FBytes.clear();
        AppendText(text);
    }

    void AppendChar(QChar c)
    {
        FlushBytes();
        if (!Skipping())
            AppendText(QString(c));
    }

    void AppendText(const QString &text)
    {
        if (FState.Destination == TDestination::FieldInstruction)
            FFieldInstruction += text;
        else if (FState.Destination == TDestination::Text)
            FText += text;
    }

    void FlushText()
    {
        FlushBytes();
        if (FText.isEmpty())
            return;
        FCursor.insertText(FText, CurrentFormat());
        FText.clear();
    }

    QTextCharFormat CurrentFormat() const
    {
        QTextCharFormat format;
        format.setFontWeight(FState.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(FState.Italic);
        format.setFontUnderline(FState.Underline);
        format.setFontStrikeOut(FState.Strike);
        format.setFontPointSize(FState.HalfPoints / 2.0);
        const QString family = FFonts.value(EffectiveFont()).Name;
        if (!family.isEmpty())
            format.setFontFamilies({family});
        if (const QColor color = FColors.value(FState.Foreground); color.isValid())
            format.setForeground(color);
        if (const QColor color = FColors.value(FState.Background); color.isValid())
            format.setBackground(color);
        if (!FState.Href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(FState.Href);
        }
        return format;
    }

    void NewParagraph()
    {
        if (Skipping() || FState.Destination != TDestination::Text)
            return;
        FlushText();
        FCursor.insertBlock();
    }

    void SetAlignment(Qt::Alignment alignment)
    {
        if (Skipping() || FState.Destination != TDestination::Text)
            return;
        FlushText();
        QTextBlockFormat format;
        format.setAlignment(alignment);
        FCursor.mergeBlockFormat(format);
    }

    // Most writers end the last paragraph with \par: it makes no empty line.
    void DropTrailingEmptyBlock()
    {
        QTextDocument *document = FCursor.document();
        if (document->blockCount() < 2 || !document->lastBlock().text().isEmpty())
            return;
        FCursor.movePosition(QTextCursor::End);
        FCursor.deletePreviousChar();
    }

    QByteArrayView FIn;
    const TNyRtfLimits &FLimits;
    QTextCursor FCursor;
    qsizetype FPos = 0;
    bool FDone = false;

    TGroupState FState;
    std::vector<TGroupState> FStack;
    int FOverflow = 0;
    bool FIgnorableNext = false;
    int FSkipChars = 0;

    int FDocumentCodepage = DefaultAnsiCodepage;
    int FDefaultFont = -1;
    std::map<int, std::unique_ptr<TNyCodepageConverter>> FConverters;

    QHash<int, TFont> FFonts;
    int FFontId = 0;
    QByteArray FFontName;

    QList<QColor> FColors;
    int FRed = 0;
    int FGreen = 0;
    int FBlue = 0;
    bool FColorGiven = false;

    QString FFieldInstruction;
    QByteArray FBytes;
    QString FText;
};

} // namespace

TNyRtfReader::TNyRtfReader(TNyRtfLimits limits) : FLimits(limits) {}

bool TNyRtfReader::LooksLikeRtf(QByteArrayView head)
{
    return head.startsWith("{\\rtf");
}

bool TNyRtfReader::Read(QByteArrayView rtf, QTextDocument &document, QString *error) const
{
    document.clear();
    QString reason;
    if (!LooksLikeRtf(rtf))
        reason = QStringLiteral("it is not an RTF document (it does not start with \"{\\rtf\")");
    else if (rtf.size() > FLimits.MaxInputBytes)
        reason = QStringLiteral("it is larger than the %1 MiB an RTF document may have here")
                     .arg(FLimits.MaxInputBytes / (1024 * 1024));
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    TParser(rtf, document, FLimits).Run();
    return true;
}

} // namespace viewer
