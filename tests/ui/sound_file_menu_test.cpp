// The note list's sound item: its file dialog offers every sound file an export writes, and the
// name's extension chooses the format.

#include "ui/ui_fixture.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>

using namespace ruvo;

namespace {

class SoundFileMenuTest : public ruvo::testing::MainWindowTest {
protected:
    /// Saves the melody through the sound item, the dialog answered with `path`; the filter
    /// the dialog was given.
    QString saveThroughTheMenu(const QString &path) {
        QString filter;
        window().setSavePathQuestion(
            [&](const QString &, const QString &f, const QString &, const QString &) {
                filter = f;
                return path;
            });
        std::unique_ptr<QMenu> menu(window().createList1ContextMenu());
        auto *action = menu->findChild<QAction *>(QStringLiteral("SaveMelodyWav"));
        EXPECT_NE(action, nullptr);
        if (!action)
            return {};
        EXPECT_EQ(action->text(), QStringLiteral("Сохранить мелодию как звук…"));
        action->trigger();
        menu.reset();
        // the command runs from the event loop, after the menu's event
        QCoreApplication::sendPostedEvents(&window(), QEvent::MetaCall);
        return filter;
    }
    QByteArray bytesOf(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(SoundFileMenuTest, OffersEveryFormatAndWritesTheOneTheNameEndsIn) {
    QTemporaryDir out;
    child<QPushButton>("Command1")->click();
    const QString filter = saveThroughTheMenu(out.filePath(QStringLiteral("melody.opus")));
    EXPECT_EQ(filter, QStringLiteral("WAV (*.wav);;FLAC (*.flac);;Ogg Vorbis (*.ogg);;"
                                     "Opus (*.opus);;MP3 (*.mp3)"));
    const QByteArray opus = bytesOf(out.filePath(QStringLiteral("melody.opus")));
    EXPECT_TRUE(opus.startsWith("OggS") && opus.contains("OpusHead"))
        << opus.left(64).toHex().constData();

    saveThroughTheMenu(out.filePath(QStringLiteral("melody.FLAC")));
    EXPECT_TRUE(bytesOf(out.filePath(QStringLiteral("melody.FLAC"))).startsWith("fLaC"));
}
