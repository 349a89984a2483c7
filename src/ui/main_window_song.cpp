// "Спеть мелодию" in List1's menu: the note list sung live by the voice, the sounding
// syllable lit in the poem and its note in the score window as a melody run lights them; Esc
// stops it as it stops every run.

#include "export/live_song.h"
#include "ui/main_window.h"
#include "ui/score_window.h"

#include <QMenu>
#include <QMessageBox>
#include <QPalette>

namespace ruvo::ui {

namespace {

/// How often the song's sounding syllable is looked at, and the window's events handled.
constexpr int kSongPollMs = 5;

} // namespace

void Form1::addSongItems(QMenu *menu) {
    // the high voice sings the melody as written, the low one an octave below it
    const auto add = [this, menu](const QString &caption, const char *name, SingingVoice voice) {
        QAction *sing = menu->addAction(caption);
        sing->setObjectName(QLatin1String(name));
        sing->setEnabled(m_singer && !noteList().isEmpty() && !busy());
        // Queued as the saves are: the song yields to the event loop, which deletes the menu.
        connect(
            sing, &QAction::triggered, this, [this, voice] { singMelody(voice); },
            Qt::QueuedConnection);
    };
    add(QStringLiteral("Спеть мелодию"), "SingMelody", SingingVoice::High);
    add(QStringLiteral("Спеть мелодию низким голосом"), "SingMelodyLow", SingingVoice::Low);
}

void Form1::singMelody(SingingVoice voice) {
    if (busy() || !m_singer)
        return;
    m_playing = true;
    m_songStopped = false;
    showRunState();
    parkFocus();
    // the voice renders ahead on its own thread; starting it loads the backends if need be
    SongStart start =
        m_singer->sing(noteList(), m_convertedText, m_entrySources, melodySettings(), voice);
    if (start.song)
        followSong(*start.song);
    start.song.reset(); // silent from here
    if (m_closing)
        return;
    m_playing = false;
    showSoundingEntry(-1);
    showRunState();
    if (!start.error.isEmpty())
        showFileMessage("SongFailedMessage",
                        QStringLiteral("Мелодия не спета: %1").arg(start.error), true);
}

void Form1::followSong(const LiveSong &song) {
    qsizetype lit = -1;
    while (!song.finished() && !m_songStopped && !m_closing) {
        const qsizetype sounding = song.soundingEntry();
        if (sounding != lit && sounding >= 0) {
            lit = sounding;
            showSoundingEntry(sounding);
            if (m_scoreWindow)
                m_scoreWindow->light(static_cast<int>(sounding),
                                     palette().color(QPalette::Highlight));
        }
        m_services.sleep(kSongPollMs);
        m_services.yield();
    }
}

} // namespace ruvo::ui
