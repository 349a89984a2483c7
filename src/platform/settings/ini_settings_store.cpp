/*
 * Keeps settings as text values in one INI file per application, with nothing cached between
 * calls. Single reads and writes go through the batch versions, which turn the application name
 * into a path, and an unusable name ends there. Reading parses the file into a map keyed by
 * section and key; writing hands a callback to the file updater, which merges the new values into
 * the content it is given. Problems from both paths meet in one place, which passes them to a
 * handler or queues them until they are taken.
 */
#include "platform/settings/ini_settings_store.h"

#include "files/file_update.h"
#include "files/problem_text.h"
#include "platform/settings/ini_text.h"

#include <QDir>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

namespace ruvo {

namespace {

// Keeps an application name from leading out of the settings folder: "Zeda" passes, while
// "../Zeda" and "a\b" fail on their separators.
bool isPlainName(const QString &name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

// Section "Audio" and key "rate" become "Audio/rate"; reads and writes must build the key the same
// way to find each other's values.
QString settingsKey(const QString &section, const QString &key) {
    return section + u'/' + key;
}

Problem notTextProblem(const QString &path, qsizetype offset) {
    Problem problem(Problem::Kind::StoreNotText, path);
    problem.number = offset;
    problem.detail = QLatin1String(IniSettingsStore::kUnreadableSuffix);
    return problem;
}

Problem keptProblem(const QString &path, qsizetype offset, const QString &kept) {
    Problem problem(Problem::Kind::StoreKept, path);
    problem.number = offset;
    problem.otherPath = kept;
    return problem;
}

} // namespace

IniSettingsStore::IniSettingsStore(QString folder) : m_folder(std::move(folder)) {}

namespace {

/// The home folder of the user this process runs as, from the password database.
QString passwordDatabaseHome() {
    const passwd *entry = ::getpwuid(::geteuid());
    // A relative home is refused, since the settings would then depend on the current directory.
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/')
        return {};
    return QString::fromLocal8Bit(entry->pw_dir);
}

} // namespace

QString IniSettingsStore::defaultFolder() {
    // Qt takes "/" for the home folder when HOME is unset, which would put the settings of
    // root in /.config.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") && qEnvironmentVariableIsEmpty("HOME")) {
        // A variable that is set but empty counts as unset here, so this branch also covers
        // HOME="".
        const QString home = passwordDatabaseHome();
        return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".config/ruvo"));
    }
    // AppConfigLocation of the program "ruvo", whatever name the running process has
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ruvo");
}

QString IniSettingsStore::noDefaultFolderReason() {
    return QStringLiteral("no settings folder: HOME is not set and the password database names "
                          "no home folder for this user; give one with --settings DIR");
}

QString IniSettingsStore::filePath(const QString &application) const {
    if (!isPlainName(application))
        return {};
    return QDir(m_folder).filePath(application + QStringLiteral(".ini"));
}

void IniSettingsStore::report(const Problem &problem) {
    if (m_handler)
        m_handler(problem);
    else
        m_problems.append(problem);
}

void IniSettingsStore::tellOnce(const Problem &problem) {
    const QString words = files::englishText(problem);
    if (m_told.contains(words))
        return;
    // Recorded before it is reported, so a handler that reads settings itself does not get the
    // same problem again in a nested call. Entries stay after takeProblems(), which therefore does
    // not make a problem new again.
    m_told.insert(words);
    report(problem);
}

QList<Problem> IniSettingsStore::takeProblems() {
    return std::exchange(m_problems, {});
}

void IniSettingsStore::setProblemHandler(std::function<void(const Problem &)> handler) {
    m_handler = std::move(handler);
    // The queue is emptied before the first call, so each waiting problem reaches the handler
    // once, in the order it arose.
    for (const Problem &problem : takeProblems())
        m_handler(problem);
}

std::optional<QSettings::SettingsMap> IniSettingsStore::load(const QString &path) {
    const files::FileContent content = files::readRegularFile(path);
    switch (content.state) {
    case files::FileContent::State::Missing:
        // A missing file is the normal first run: an empty map and no problem, unlike a failed
        // read, which is told and gives nullopt.
        return QSettings::SettingsMap();
    case files::FileContent::State::Failed:
        tellOnce(Problem(Problem::Kind::StoreDefaultsUsed).because(content.error));
        return std::nullopt;
    case files::FileContent::State::Read:
        break;
    }
    if (const auto bad = ini::firstBadByte(content.bytes))
        tellOnce(notTextProblem(path, *bad));
    return ini::parse(content.bytes);
}

QString IniSettingsStore::read(const QString &application, const QString &section,
                               const QString &key) {
    return readAll(application, {{section, key}}).value(0);
}

QStringList IniSettingsStore::readAll(const QString &application, const QList<SettingsKey> &keys) {
    const QString path = filePath(application);
    // A bad name, a missing file and a failed read all end as an empty map, so callers still get
    // one text per key.
    const QSettings::SettingsMap values =
        path.isEmpty() ? QSettings::SettingsMap() : load(path).value_or(QSettings::SettingsMap());
    QStringList texts;
    texts.reserve(keys.size());
    // Results follow the order of the keys, and an absent key gives an empty text: asking for A,
    // B, C with only B stored returns "", B's text, "".
    for (const SettingsKey &key : keys)
        texts.append(values.value(settingsKey(key.section, key.key)).toString());
    return texts;
}

bool IniSettingsStore::write(const QString &application, const QString &section, const QString &key,
                             const QString &text) {
    return writeAll(application, {{section, key, text}});
}

bool IniSettingsStore::writeAll(const QString &application, const QList<SettingsValue> &values) {
    const QString path = filePath(application);
    if (path.isEmpty())
        return false;
    // Checked before anything on disk is touched: one value without a section or key rejects the
    // whole batch, and no problem is reported for it.
    for (const SettingsValue &value : values)
        if (value.section.isEmpty() || value.key.isEmpty())
            return false;

    Problem error;
    if (!files::makeFolders(m_folder, &error)) {
        report(error);
        return false;
    }
    Problem kept;
    const auto change = [&](const files::FileContent &now, const QString &target,
                            Problem *changeError) -> std::optional<QByteArray> {
        QSettings::SettingsMap map;
        if (now.state == files::FileContent::State::Read) {
            // A file that is no text is kept as it was before it is rewritten from what of it
            // could be read.
            if (const auto bad = ini::firstBadByte(now.bytes)) {
                const auto name = files::keepBeside(target, now.bytes,
                                                    QLatin1String(kUnreadableSuffix), changeError);
                // Without a copy of the unreadable original no new content is returned, because
                // rewriting would lose the parts that could not be parsed.
                if (!name)
                    return std::nullopt;
                // Only noted here; it is told after the update has succeeded, so a failed save
                // reports its error alone.
                kept = keptProblem(target, *bad, *name);
            }
            map = ini::parse(now.bytes);
        }
        // Applied on top of the parsed content, so other keys survive. When a key occurs twice in
        // the batch the later one wins: 1 then 2 stores 2.
        for (const SettingsValue &value : values)
            map.insert(settingsKey(value.section, value.key), value.text);
        return ini::format(map);
    };
    const bool saved = files::updateFile(path, change, &error);
    if (saved && kept)
        tellOnce(kept);
    // every failed save is told, even with the reason of an earlier one
    if (!saved)
        report(error);
    return saved;
}

} // namespace ruvo
