// Every message the windows show is Russian, under a Russian locale: a poem that cannot be opened
// or saved, an export that fails, a settings store that cannot be read or saved, a code that
// cannot sound, a text too large. Nothing in them is Latin but the names of files, codes, and
// the names of formats, encodings and packages; the system's reason is the system's text in the
// user's language (strerror's under ru_RU.UTF-8).

#include "saving/saving_util.h"
#include "ui/ui_fixture.h"

#include "platform/virtual/virtual_sound_services.h"
#include "ui/settings_window.h"
#include "ui/settings_window_instance.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>

using namespace ruvo;

namespace {

/// Names a Russian message may hold in Latin letters: encodings, formats, a package.
const QStringList kNames{QStringLiteral("Windows-1251"),
                         QStringLiteral("UTF-8"),
                         QStringLiteral("General MIDI"),
                         QStringLiteral("MusicXML"),
                         QStringLiteral("MIDI"),
                         QStringLiteral("WAV"),
                         QStringLiteral("FLAC"),
                         QStringLiteral("Ogg Vorbis"),
                         QStringLiteral("Opus"),
                         QStringLiteral("MP3"),
                         QStringLiteral("timgm6mb-soundfont"),
                         QStringLiteral("Ruvo")};

/// The process under the Russian locale (messages, strerror's words) while it lives.
class RussianLocale {
public:
    RussianLocale() : m_old(std::setlocale(LC_ALL, nullptr)), m_language(qgetenv("LANGUAGE")) {
        m_set = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
        qputenv("LANGUAGE", "ru");
    }
    ~RussianLocale() {
        std::setlocale(LC_ALL, m_old.c_str());
        if (m_language.isNull())
            qunsetenv("LANGUAGE");
        else
            qputenv("LANGUAGE", m_language);
    }
    bool set() const { return m_set; }

private:
    std::string m_old;
    QByteArray m_language;
    bool m_set = false;
};

/// The system's words for `errorNumber` in the locale of now.
QString systemWords(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

/// Everything a message box shows in words: its title, its text and its details.
QString wordsOf(const QMessageBox &box) {
    return box.windowTitle() + u'\n' + box.text() + u'\n' + box.informativeText();
}

class RussianMessagesTest : public ruvo::testing::MainWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_locale.set()) << "no ru_RU.UTF-8 locale: scripts/install-deps installs "
                                       "locales-all";
        ASSERT_EQ(systemWords(ENOENT), QStringLiteral("Нет такого файла или каталога"));
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }
    void TearDown() override {
        destroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString path(const char *name) const { return m_files.filePath(QString::fromUtf8(name)); }
    QString file(const char *name, const QByteArray &bytes) const {
        const QString at = path(name);
        EXPECT_TRUE(ruvo::testing::writeBytes(at, bytes));
        return at;
    }
    QString fifo(const char *name) const {
        const QString at = path(name);
        EXPECT_TRUE(ruvo::testing::makeFifo(at));
        return at;
    }

    /// The message of that name (over `owner`, or over whichever window was active when it
    /// came), in words; closed after reading. Empty when there is none.
    static QString takeMessage(QWidget &owner, const char *name) {
        QMessageBox *box = owner.findChild<QMessageBox *>(QLatin1String(name));
        for (QWidget *top : QApplication::topLevelWidgets())
            if (!box)
                box = top->objectName() == QLatin1String(name)
                          ? qobject_cast<QMessageBox *>(top)
                          : top->findChild<QMessageBox *>(QLatin1String(name));
        if (!box)
            return {};
        const QString words = wordsOf(*box);
        box->setObjectName({});
        box->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return words;
    }

    /// Fails unless `message` is there, Russian, holds `reason` (the system's, when given),
    /// and has no Latin word but the names of the files of this test and kNames.
    void expectRussian(const QString &situation, QString message, const QString &reason = {}) {
        SCOPED_TRACE(situation.toStdString());
        ASSERT_FALSE(message.isEmpty()) << "no message";
        const QString shown = message;
        EXPECT_TRUE(message.contains(QRegularExpression(QStringLiteral("[а-яА-ЯёЁ]{4}"))))
            << shown.toStdString();
        if (!reason.isEmpty())
            EXPECT_TRUE(message.contains(reason)) << shown.toStdString();
        // every name of a file here, up to where the sentence goes on
        message.remove(QRegularExpression(QRegularExpression::escape(m_files.path()) +
                                          QStringLiteral("[^\\s,:;()«»]*")));
        for (const QString &name : kNames)
            message.remove(name);
        // the extensions a file name may take
        message.remove(QRegularExpression(QStringLiteral("\\.[a-z0-9]+\\b")));
        const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
        EXPECT_FALSE(message.contains(latinWord)) << shown.toStdString();
    }

    QTemporaryDir m_files;

private:
    RussianLocale m_locale;
};

TEST_F(RussianMessagesTest, APoemThatIsNotOpenedOrNotSavedIsToldInRussian) {
    const struct {
        const char *situation;
        std::function<QString()> poem;
        int systemError; ///< 0: none
    } opens[] = {
        {"a file that is not there", [&] { return path("нет.txt"); }, ENOENT},
        {"a binary file", [&] { return file("binary.bin", QByteArray("ab\xC3\x28\x00\x01", 6)); },
         0},
        {"a FIFO", [&] { return fifo("fifo.txt"); }, 0},
        {"a folder", [&] { return m_files.path(); }, EISDIR},
        {"a file larger than the limit",
         [&] {
             window().setTextInputLimit(4);
             return file("long.txt", "abcdef");
         },
         0},
    };
    for (const auto &c : opens) {
        EXPECT_FALSE(window().openPoem(c.poem()));
        expectRussian(c.situation, takeMessage(window(), "PoemNotOpenedMessage"),
                      c.systemError ? systemWords(c.systemError) : QString());
    }
    window().setTextInputLimit(kTextInputLimitBytes);

    EXPECT_TRUE(window().openPoem(file("cp1251.txt", "\xEC\xE0'\xEC\xE0")));
    expectRussian("a Windows-1251 file", takeMessage(window(), "Windows1251Message"));

    const QString fifoTarget = fifo("fifo-target.txt");
    ASSERT_TRUE(ruvo::testing::makeSymlink(fifoTarget, path("link.txt")));
    const struct {
        const char *situation;
        QString target;
        int systemError;
    } saves[] = {
        {"into a folder that is not there", path("нет/стихи.txt"), ENOENT},
        {"onto a FIFO", fifoTarget, 0},
        {"through a symlink to a FIFO", path("link.txt"), 0},
    };
    for (const auto &c : saves) {
        EXPECT_FALSE(window().savePoem(c.target));
        expectRussian(c.situation, takeMessage(window(), "PoemNotSavedMessage"),
                      c.systemError ? systemWords(c.systemError) : QString());
    }
}

TEST_F(RussianMessagesTest, AnExportThatFailsIsToldInRussianAndItsProgressIsTitledInRussian) {
    child<QPushButton>("Command1")->click();
    const struct {
        const char *situation;
        bool melody;
        QString target;
        int systemError;
    } exports[] = {
        {"a file name with no export's extension", true, path("мелодия.aiff"), 0},
        {"a MIDI file in a folder that is not there", true, path("нет/мелодия.mid"), ENOENT},
        {"a sound file onto a FIFO", true, fifo("мелодия.wav"), 0},
        {"the auto-composition as a score", false, path("автокомпозиция.musicxml"), 0},
    };
    for (const auto &c : exports) {
        EXPECT_FALSE(c.melody ? window().saveMelody(c.target)
                              : window().saveAutoComposition(c.target));
        expectRussian(c.situation, takeMessage(window(), "ExportFailedMessage"),
                      c.systemError ? systemWords(c.systemError) : QString());
    }

    // a sound file on a disk that fills up while it is written
    const QString folder = path("disk");
    ruvo::testing::SmallFileSystem disk(folder);
    SKIP_UNLESS_MOUNTED(disk);
    ruvo::testing::fillUp(folder + QStringLiteral("/filler"));
    QString progressTitle;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto *progress = window().findChild<QProgressDialog *>())
            progressTitle = progress->windowTitle();
    });
    look.start(0);
    EXPECT_FALSE(window().saveMelody(folder + QStringLiteral("/мелодия.wav")));
    look.stop();
    expectRussian("a sound file on a full disk", takeMessage(window(), "ExportFailedMessage"),
                  systemWords(ENOSPC));
    EXPECT_EQ(progressTitle, QStringLiteral("Сохранение мелодии"));
}

/// The settings window on the store of a folder.
class SettingsWindowOn {
public:
    explicit SettingsWindowOn(IniSettingsStore &store)
        : m_instance(ui::Form2Context{
              store, [] { return std::unique_ptr<MidiOutput>(); }, m_clock, {}, 96}) {
        m_instance.showWindow();
    }
    ~SettingsWindowOn() {
        if (m_instance.form())
            m_instance.form()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ui::Form2 &form() { return *m_instance.form(); }
    void setStressedCode(int row, const QString &code) {
        auto *edit = form().findChild<QLineEdit *>(QStringLiteral("Text2_%1").arg(row));
        edit->selectAll();
        edit->insert(code);
    }
    void save() { form().findChild<QPushButton *>(QStringLiteral("Command4"))->click(); }

private:
    VirtualSoundServices m_clock;
    ui::SettingsWindowInstance m_instance;
};

TEST_F(RussianMessagesTest, AStoreThatCannotBeReadOrSavedAndCodesThatCannotSoundAreToldInRussian) {
    {
        // no UTF-8: told as read, then kept beside it at the save
        const QString folder = path("cp1251");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(ruvo::testing::writeBytes(folder + QStringLiteral("/Zeda.ini"),
                                              "[ZedaUd]\nText2_0=1C5\nText2_1=\xEC\xE0\n"));
        IniSettingsStore store(folder);
        SettingsWindowOn settings(store);
        expectRussian("a store file that is no UTF-8",
                      takeMessage(settings.form(), "StoreProblemMessage"));
        settings.setStressedCode(1, QStringLiteral("1G4"));
        settings.save();
        expectRussian("the store file kept beside it",
                      takeMessage(settings.form(), "StoreProblemMessage"));
    }
    {
        // a FIFO in the store file's place: neither read nor saved
        const QString folder = path("fifo");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(ruvo::testing::makeFifo(folder + QStringLiteral("/Zeda.ini")));
        IniSettingsStore store(folder);
        SettingsWindowOn settings(store);
        expectRussian("a FIFO as the store file",
                      takeMessage(settings.form(), "StoreProblemMessage"));
        settings.save();
        expectRussian("a save onto a FIFO", takeMessage(settings.form(), "SaveFailedMessage"));
    }
    {
        // a plain file where the store's folder should be
        ASSERT_TRUE(ruvo::testing::writeBytes(path("plain"), "x"));
        IniSettingsStore store(path("plain/settings"));
        SettingsWindowOn settings(store);
        settings.setStressedCode(0, QStringLiteral("1D4"));
        settings.save();
        expectRussian("a store folder that cannot be made",
                      takeMessage(settings.form(), "SaveFailedMessage"), systemWords(ENOTDIR));
    }
    {
        // codes that cannot sound: refused at a save, warned of at a load
        const QString folder = path("codes");
        IniSettingsStore store(folder);
        ASSERT_TRUE(store.write(QStringLiteral("Zeda"), QStringLiteral("ZedaUd"),
                                QStringLiteral("Text2_0"), QStringLiteral("9Z9")));
        SettingsWindowOn settings(store);
        expectRussian("a stored code that cannot sound",
                      takeMessage(settings.form(), "UnplayableStoredCodeMessage"));
        settings.setStressedCode(3, QStringLiteral("1H4"));
        settings.save();
        expectRussian("a typed code that cannot sound",
                      takeMessage(settings.form(), "UnplayableCodeMessage"));
    }
    // a text above the conversion's limit
    window().setTextInputLimit(8);
    child<QPushButton>("Command1")->click();
    expectRussian("a text too large to convert", takeMessage(window(), "TextTooLargeMessage"));
}

} // namespace
