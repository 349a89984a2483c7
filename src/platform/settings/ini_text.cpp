/*
 * Turns the bytes of an INI file into a map of values and such a map back into bytes. Reading goes
 * from parse, which splits the text into lines, sections and pairs, to parseValue, which takes off
 * quotes, escapes and comments. Writing goes from format, which groups the map by section, to
 * formatValue, which adds quotes and escapes. Both directions use the same test for blanks, and a
 * change to the escapes on one side needs its match on the other. No state is kept between calls.
 */
#include "platform/settings/ini_text.h"

#include "files/native_path.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace ruvo::ini {

namespace {

// parse turns this name, in any case, into the empty section, and format writes it above the keys
// that have no section.
const QString kGeneral = QStringLiteral("General");

// Only space and tab count, for the reader that trims as for needsQuotes. A value that begins with
// a no-break space is therefore written bare and still reads back whole.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QStringView trimmedBlanks(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

// Appends the character that the escape at text[pos] (just after the backslash) stands for
// and returns the position after the escape.
qsizetype unescapeAt(QStringView text, qsizetype pos, QString &out) {
    if (pos >= text.size()) {
        out.append(u'\\');
        return pos;
    }
    const QChar c = text[pos];
    switch (c.unicode()) {
    case u'n':
        out.append(u'\n');
        return pos + 1;
    case u'r':
        out.append(u'\r');
        return pos + 1;
    case u't':
        out.append(u'\t');
        return pos + 1;
    case u'"':
        out.append(u'"');
        return pos + 1;
    case u'\\':
        out.append(u'\\');
        return pos + 1;
    case u'x': {
        // exactly what the writer makes: four hex digits
        char16_t code = 0;
        qsizetype digits = 0;
        for (; digits < 4 && pos + 1 + digits < text.size(); ++digits) {
            const int digit = hexDigit(text[pos + 1 + digits]);
            if (digit < 0)
                break;
            code = static_cast<char16_t>(code * 16 + digit);
        }
        if (digits == 4) {
            out.append(QChar(code));
            return pos + 5;
        }
        break;
    }
    default:
        break;
    }
    // not an escape this writer makes: keep it as typed
    out.append(u'\\');
    // The position stays on the character after the backslash, so the caller reads that one as
    // plain text: \q gives both characters, and \x with fewer than four hex digits is kept whole.
    return pos;
}

bool needsQuotes(const QString &value) {
    // An empty value reads back as empty without quotes, and front() and back() below need at
    // least one character.
    if (value.isEmpty())
        return false;
    if (isBlank(value.front()) || isBlank(value.back()))
        return true;
    for (QChar c : value) {
        if (isControl(c) || c == u'"' || c == u'\\' || c == u';' || c == u'#' || c == u',' ||
            c == u'=')
            return true;
    }
    return false;
}

// A list becomes one text joined by commas, which formatValue then quotes; parseValue gives it
// back as that one text, not as a list.
QString valueText(const QVariant &value) {
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

} // namespace

// NUL is valid in UTF-8, so it needs a search of its own, and the earlier offset wins: an invalid
// byte at 7 and a NUL at 3 give 3.
std::optional<qsizetype> firstBadByte(const QByteArray &text) {
    const std::optional<qsizetype> invalid = files::firstInvalidUtf8(text);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0 && (!invalid || nul < *invalid))
        return nul;
    return invalid;
}

// Bare and quoted parts may alternate and are joined, so a"b c"d gives ab cd. A quote that is
// never closed runs to the end of the text.
QString parseValue(QStringView text) {
    QString out;
    qsizetype keep = 0; // length of `out` without trailing bare blanks
    bool inQuotes = false;
    qsizetype pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    const qsizetype start = pos;
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
                ++pos;
            } else if (c == u'\\') {
                pos = unescapeAt(text, pos + 1, out);
            } else {
                out.append(c);
                ++pos;
            }
            // Blanks inside quotes count as kept. With "a " ; note, keep is 2 at the closing
            // quote, the bare blank after it makes out 3 long, and the final truncation goes back
            // to 2.
            keep = out.size();
            continue;
        }
        if (c == u'"') {
            inQuotes = true;
            ++pos;
            continue;
        }
        // a comment starts a value or follows a blank, so "a;b" stays one value
        if ((c == u';' || c == u'#') && (pos == start || isBlank(text[pos - 1])))
            break;
        // Outside quotes a backslash is an ordinary character, so a bare C:\temp stays as typed;
        // inside quotes its \t would become a tab.
        out.append(c);
        if (!isBlank(c))
            keep = out.size();
        ++pos;
    }
    out.truncate(keep);
    return out;
}

QSettings::SettingsMap parse(const QByteArray &bytes) {
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    const QString text = QString::fromUtf8(data);

    QSettings::SettingsMap values;
    QString section;
    qsizetype lineStart = 0;
    // The bound includes text.size(), so a text that ends with a line break gets one more turn
    // with an empty line, which is skipped; lineStart then passes the size and the loop ends.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView line =
            trimmedBlanks(QStringView(text).sliced(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        // CR LF counts as one line end, and a lone CR ends a line too.
        if (lineEnd + 1 < text.size() && text[lineEnd] == u'\r' && text[lineEnd + 1] == u'\n')
            ++lineStart;

        if (line.isEmpty() || line.front() == u';' || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            qsizetype close = line.indexOf(u']');
            // Without a closing bracket the rest of the line is the name: [abc has size 4, and the
            // slice of 3 from offset 1 gives abc.
            if (close < 0)
                close = line.size();
            section = trimmedBlanks(line.sliced(1, close - 1)).toString();
            if (section.compare(kGeneral, Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // This skips a line without an equals sign (-1) and one without a name before it (0). Only
        // the first sign splits, so a value may hold more of them.
        if (equals <= 0)
            continue;
        const QStringView key = trimmedBlanks(line.first(equals));
        if (key.isEmpty())
            continue;
        // A key a/b in [General] gets the same map key as b in [a], and format writes either one
        // under [a].
        const QString mapKey = section.isEmpty() ? key.toString() : section + u'/' + key.toString();
        values.insert(mapKey, parseValue(line.sliced(equals + 1)));
    }
    return values;
}

QString formatValue(const QString &value) {
    if (!needsQuotes(value))
        return value;
    QString out;
    out.reserve(value.size() + 2);
    out.append(u'"');
    for (QChar c : value) {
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
            // The code is padded to four digits because unescapeAt accepts no fewer: 0x1F becomes
            // \x001f.
            if (isControl(c))
                out.append(QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QChar(u'0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
    return out;
}

QByteArray format(const QSettings::SettingsMap &values) {
    // The map is sorted by "Section/key", so the keys of one section come one after the other
    // in the order of their names. [General] first, then the sections in the order of theirs.
    struct Section {
        QStringView name;
        QString lines;
    };
    QString general;
    std::vector<Section> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &mapKey = it.key();
        // A name is written as it is, so one holding a control character (read from a file
        // that was no text) cannot stand in a line of its own and is left out.
        if (std::any_of(mapKey.cbegin(), mapKey.cend(), isControl))
            continue;
        const qsizetype slash = mapKey.indexOf(u'/');
        QString *lines = &general;
        // Only the first slash splits, so a/b/c is key b/c in section a. Without a slash the index
        // is -1, and the slice below starts at 0 and takes the whole name.
        if (slash > 0) {
            const QStringView name = QStringView(mapKey).first(slash);
            // Comparing with the last section is enough because equal prefixes are neighbours in
            // the map. The names are views into the map's keys, so the map must stay unchanged
            // until the text is built.
            if (sections.empty() || sections.back().name != name)
                sections.push_back({name, {}});
            lines = &sections.back().lines;
        }
        lines->append(QStringView(mapKey).sliced(slash + 1));
        lines->append(u'=');
        lines->append(formatValue(valueText(it.value())));
        lines->append(u'\n');
    }
    // The map's order is not yet the order of the names, since the slash takes part in it: Key-2/a
    // comes before Key/a because a hyphen sorts below a slash, while the name Key comes before
    // Key-2.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section &a, const Section &b) { return a.name < b.name; });
    QString text;
    if (!general.isEmpty())
        text.append(u'[').append(kGeneral).append(u"]\n").append(general);
    for (const Section &section : sections) {
        if (!text.isEmpty())
            text.append(u'\n');
        text.append(u'[').append(section.name).append(u"]\n").append(section.lines);
    }
    return text.toUtf8();
}

} // namespace ruvo::ini
