// ruvo-cli notes: the note list of a poem, one entry per line.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/table_options.h"
#include "conversion/conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ruvo::cli {

namespace {

const QString kPause = QStringLiteral("pause");

/// Output is written in blocks of about this many bytes.
constexpr qsizetype kOutputBlockBytes = qsizetype(1) << 20;

/// The entries of a note list as UTF-8 lines, gathered in blocks of about a mebibyte and
/// written as each block fills.
class EntryWriter {
public:
    EntryWriter() : m_block(kOutputBlockBytes, Qt::Uninitialized) { restart(); }

    /// Adds `size` code units at `entry` and an LF; at least four code units must be readable
    /// at `entry` when `size` is four or less.
    void addShort(const char16_t *entry, qsizetype size) {
        // most codes ("2E3", "1P") are four ASCII characters or less: all four are checked and
        // narrowed at once, and the bytes past the entry are overwritten by what follows
        if (m_limit - m_out < 5)
            flush(5);
        std::uint64_t units;
        std::memcpy(&units, entry, sizeof units);
        const std::uint64_t inEntry = ~std::uint64_t(0) >> (16 * (4 - size));
        if ((units & inEntry & 0xFF80FF80FF80FF80u) != 0) {
            add(entry, size);
            return;
        }
        // the low byte of each code unit, side by side
        std::uint64_t bytes = (units | (units >> 8)) & 0x0000FFFF0000FFFFu;
        bytes = (bytes | (bytes >> 16)) & 0xFFFFFFFFu;
        const auto narrow = static_cast<std::uint32_t>(bytes);
        std::memcpy(m_out, &narrow, sizeof narrow);
        m_out[size] = '\n';
        m_out += size + 1;
    }

    /// Adds `size` code units at `entry` and an LF.
    void add(const char16_t *entry, qsizetype size) {
        // an ASCII entry takes a byte a character, its LF one more
        if (m_limit - m_out < size + 1)
            flush(size + 1);
        for (qsizetype i = 0; i < size; ++i) {
            if (entry[i] >= 0x80) {
                addEncoded(QStringView(entry, size));
                return;
            }
            m_out[i] = static_cast<char>(entry[i]);
        }
        m_out[size] = '\n';
        m_out += size + 1;
    }

    /// Writes what the block holds; makes room for `wanted` bytes.
    void flush(qsizetype wanted = 0) {
        writeOutBytes(QByteArray::fromRawData(m_block.constData(), m_out - m_block.constData()));
        if (m_block.size() < wanted)
            m_block.resize(wanted);
        restart();
    }

private:
    /// The codes of a table are ASCII but for odd ones, which Qt's encoder takes.
    void addEncoded(QStringView entry) {
        const QByteArray bytes = entry.toUtf8();
        if (m_limit - m_out < bytes.size() + 1)
            flush(bytes.size() + 1);
        m_out = std::copy(bytes.begin(), bytes.end(), m_out);
        *m_out++ = '\n';
    }

    void restart() {
        m_out = m_block.data();
        m_limit = m_out + m_block.size();
    }

    QByteArray m_block;
    char *m_out = nullptr;
    const char *m_limit = nullptr;
};

/// Every entry of `notes` and an LF after it, encoded straight from the list's text.
void writeEntries(const NoteList &notes) {
    EntryWriter writer;
    const char16_t *text = notes.text().utf16();
    const qsizetype textSize = notes.text().size();
    qsizetype begin = 0;
    for (const qsizetype end : notes.ends()) {
        if (end - begin <= 4 && end > begin && begin + 4 <= textSize)
            writer.addShort(text + begin, end - begin);
        else
            writer.add(text + begin, end - begin);
        begin = end;
    }
    writer.flush();
}

int runNotes(const QCommandLineParser &parser) {
    auto table = tableFromOptions(parser);
    if (!table)
        return kExitUsage;
    if (parser.isSet(kPause) && !table->setPauseCode(parser.value(kPause))) {
        printError(
            QStringLiteral("--pause takes 1P, 2P or 4P, not \"%1\"").arg(parser.value(kPause)));
        return kExitUsage;
    }
    const auto positional = parser.positionalArguments();
    const QString path = positional.isEmpty() ? QString() : positional.first();
    const auto text = readTextInput(path);
    if (!text)
        return kExitUsage;

    const NoteList notes = whileDoing(QStringLiteral("converting %1").arg(inputName(path)), [&] {
        return convertToNotes(*text, defaultStripSet(), *table, table->pauseCode());
    });
    writeEntries(notes);
    return kExitOk;
}

} // namespace

Command notesCommand() {
    const OptionGroup pause{{{kPause, QStringLiteral("Pause code for line breaks: 1P, 2P or 4P."),
                              QStringLiteral("1P|2P|4P")}}};
    return {QStringLiteral("notes"),
            QStringLiteral("the note list of a poem, one entry per line"),
            {tableOptions(), pause, poemArgument()},
            runNotes};
}

} // namespace ruvo::cli
