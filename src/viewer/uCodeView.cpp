/*
 * Holds the table of languages the code view can colour and finds the languages that fit a file
 * name. CodeLanguages is the single source: the name list and the built-in extension map are both
 * derived from it. CodeLanguagesOfFile works on whichever map it is given, so an altered map is
 * matched by the same rules.
 */
#include "viewer/uCodeView.h"

#include "viewer/SciPropertyLoader.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace viewer {

namespace {

// The converted pattern is anchored, so a mask has to fit the whole name: "*.c" takes "MAIN.C" but
// not "main.cpp". Trimming allows spaces around the masks of a map.
bool MaskMatches(const QString &Mask, const QString &Name)
{
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(Mask.trimmed()),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(Name).hasMatch();
}

} // namespace

const QList<TCodeLanguage> &CodeLanguages()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QList<TCodeLanguage> languages = {
        {"Bash", "*.sh;*.bash;*.bsh;*.zsh;*.ksh;configure"},
        {"Batch", "*.bat;*.cmd;*.nt"},
        {"CMake", "CMakeLists.txt;*.cmake"},
        {"C++", "*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.ino;*.m;*.mm"},
        {"C#", "*.cs"},
        {"CSS", "*.css;*.scss;*.less"},
        {"CoffeeScript", "*.coffee"},
        {"D", "*.d;*.di"},
        {"Diff", "*.diff;*.patch"},
        {"Fortran", "*.f90;*.f95;*.f03;*.f08"},
        {"Fortran77", "*.f;*.for;*.f77"},
        {"HTML", "*.html;*.htm;*.xhtml;*.shtml;*.php;*.phtml;*.asp;*.aspx;*.jsp"},
        {"IDL", "*.idl;*.odl"},
        {"Java", "*.java"},
        {"JavaScript", "*.js;*.mjs;*.cjs;*.jsx;*.ts;*.tsx"},
        {"JSON", "*.json;*.jsonc;*.geojson"},
        {"Lua", "*.lua"},
        {"Makefile", "Makefile;makefile;GNUmakefile;*.mk;*.mak"},
        {"Markdown", "*.md;*.markdown"},
        {"Pascal", "*.pas;*.pp;*.inc;*.dpr;*.dpk;*.lpr"},
        {"Perl", "*.pl;*.pm"},
        {"PO", "*.po;*.pot"},
        {"PostScript", "*.ps;*.eps"},
        {"POV", "*.pov"},
        {"Properties", "*.properties;*.ini;*.inf;*.cfg;*.conf;*.desktop"},
        {"Python", "*.py;*.pyw;*.pyi;SConstruct;SConscript"},
        {"Ruby", "*.rb;*.rbw;*.rake;*.gemspec;Rakefile"},
        {"SQL", "*.sql"},
        {"TCL", "*.tcl;*.tk"},
        {"TeX", "*.tex;*.sty;*.cls"},
        {"Verilog", "*.v;*.vh;*.sv;*.svh"},
        {"VHDL", "*.vhd;*.vhdl"},
        {"XML", "*.xml;*.xsd;*.xsl;*.xslt;*.svg;*.plist;*.xaml;*.ui;*.qrc;*.kml;*.gpx"},
        {"YAML", "*.yaml;*.yml"},
    };
    return languages;
}

QStringList CodeLanguageNames()
{
    QStringList names;
    for (const TCodeLanguage &language : CodeLanguages())
        names.append(QLatin1String(language.Name));
    return names;
}

// Gives the caller its own copy, which can be changed without touching the table.
TCodeExtensionMap BuiltInCodeExtensionMap()
{
    TCodeExtensionMap map;
    for (const TCodeLanguage &language : CodeLanguages())
        map.append({QLatin1String(language.Name), QLatin1String(language.Masks)});
    return map;
}

QStringList CodeLanguagesOfFile(const TCodeExtensionMap &AMap, const QString &AFileName)
{
    // Masks see the name without its folder, so "configure" fits in whatever folder it lies.
    const QString name = QFileInfo(AFileName).fileName();
    QStringList result;
    for (const auto &[language, masks] : AMap)
        for (const QString &mask : masks.split(QLatin1Char(SciMaskSeparator), Qt::SkipEmptyParts))
            if (MaskMatches(mask, name)) {
                // One hit is enough: "Makefile" fits both "Makefile" and "makefile", and leaving
                // the mask loop keeps the language from being listed twice.
                result.append(language.trimmed());
                break;
            }
    return result;
}

} // namespace viewer
