// ruvo-cli verse: the metre, feet and rhyme of every stanza of a poem, and each line's stresses,
// pattern and clausula.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/table_options.h"
#include "conversion/stress_exceptions.h"
#include "platform/espeak/espeak_stress_source.h"
#include "verse/scansion.h"

namespace ruvo::cli {

namespace {

const QString kJson = QStringLiteral("json");

// Where espeak-ng cannot start, the poem's own marks and the exception list still stand.
class NoStressSource final : public StressSource {
public:
    std::optional<int> stressedVowel(const QString &) override { return std::nullopt; }
};

void appendJsonString(QString &out, QStringView text) {
    out.append(u'"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out.append(u"\\\"");
            break;
        case u'\\':
            out.append(u"\\\\");
            break;
        case u'\n':
            out.append(u"\\n");
            break;
        case u'\r':
            out.append(u"\\r");
            break;
        case u'\t':
            out.append(u"\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
}

void appendJsonLine(QString &out, const verse::VerseLine &line) {
    out.append(u"{\"text\":");
    appendJsonString(out, line.text);
    out.append(u",\"stresses\":[");
    for (qsizetype i = 0; i < line.stresses.size(); ++i) {
        if (i > 0)
            out.append(u',');
        out.append(QString::number(line.stresses.at(i)));
    }
    out.append(u"],\"pattern\":");
    appendJsonString(out, line.pattern);
    out.append(u",\"clausula\":");
    appendJsonString(out, verse::clausulaId(line.clausula));
    out.append(u'}');
}

/// One stanza as JSON: {"metre", "feet", "rhyme", "lines": [{"text", "stresses", "pattern",
/// "clausula"}]}.
void appendJsonStanza(QString &out, const verse::Stanza &stanza) {
    out.append(u"{\"metre\":");
    appendJsonString(out, verse::metreId(stanza.metre));
    out.append(u",\"feet\":");
    out.append(stanza.feet ? QString::number(*stanza.feet) : QStringLiteral("null"));
    out.append(u",\"rhyme\":");
    appendJsonString(out, stanza.rhyme);
    out.append(u",\"lines\":[");
    for (qsizetype l = 0; l < stanza.lines.size(); ++l) {
        if (l > 0)
            out.append(u',');
        appendJsonLine(out, stanza.lines.at(l));
    }
    out.append(u"]}");
}

/// Each line with its stresses as accents, its pattern and clausula, tab-separated; then the
/// stanza's metre, feet and rhyme.
void appendPlainStanza(QString &out, const verse::Stanza &stanza) {
    for (const verse::VerseLine &line : stanza.lines) {
        out.append(verse::accentedLine(line.text, line.stresses));
        out.append(u'\t' + line.pattern + u'\t' + verse::clausulaName(line.clausula) + u'\n');
    }
    out.append(verse::stanzaSummary(stanza) + u'\n');
}

/// Reads `text` part by part, cut between stanzas, and writes each part's stanzas as it goes:
/// the memory it takes beside the text is that of one part. As JSON one object,
/// {"stanzas": [...]} on one line; as text a blank line between stanzas.
void writeVerse(verse::VerseReader &reader, QStringView text, bool json) {
    constexpr qsizetype kPartChars = qsizetype(1) << 18;
    if (json)
        writeOut(u"{\"stanzas\":[");
    bool first = true;
    for (qsizetype begin = 0; begin < text.size();) {
        const qsizetype end = verse::nextStanzaBreak(text, begin + kPartChars);
        QString out;
        for (const verse::Stanza &stanza : reader.read(text.sliced(begin, end - begin))) {
            if (!first)
                out.append(json ? u',' : u'\n');
            first = false;
            if (json)
                appendJsonStanza(out, stanza);
            else
                appendPlainStanza(out, stanza);
        }
        writeOut(out);
        begin = end;
    }
    if (json)
        writeOut(u"]}\n");
}

/// verse [--settings DIR] [--json] [FILE]: reads the verse of FILE (a poem, UTF-8): for each
/// stanza its metre, feet and rhyme scheme, for each line its stresses (the poem's marks, else
/// the exception list and espeak-ng's stress, words of two readings as the metre wants), its
/// pattern and clausula. Exit codes: 0 done, 2 a usage error or an unreadable or invalid input.
int runVerse(const QCommandLineParser &parser) {
    const std::optional<QString> folder = settingsFolderFromOptions(parser);
    if (!folder)
        return kExitUsage;
    StressExceptions exceptions(*folder);
    QString error;
    if (!exceptions.load(&error)) {
        printError(error);
        return kExitUsage;
    }
    const QStringList positional = parser.positionalArguments();
    const auto text = readTextInput(positional.isEmpty() ? QString() : positional.first());
    if (!text)
        return kExitUsage;

    EspeakStressSource espeak;
    NoStressSource none;
    if (!espeak.isAvailable())
        printError(espeak.errorText() +
                   QStringLiteral("; words without a mark are read without a stress"));
    StressSource &source = espeak.isAvailable() ? static_cast<StressSource &>(espeak) : none;
    verse::VerseReader reader(source, &exceptions);
    whileDoing(QStringLiteral("reading the verse"),
               [&] { writeVerse(reader, *text, parser.isSet(kJson)); });
    return kExitOk;
}

} // namespace

Command verseCommand() {
    const OptionGroup json{{{kJson, QStringLiteral("Print one JSON object instead of text.")}}};
    return {QStringLiteral("verse"),
            QStringLiteral("the metre, feet and rhyme of every stanza, each line's stresses"),
            {settingsOption(
                 QStringLiteral("Read the exception list in DIR instead of the per-user folder.")),
             json, poemArgument()},
            runVerse};
}

} // namespace ruvo::cli
