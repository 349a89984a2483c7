#include "platform/espeak/espeak_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string_view>
#include <vector>

namespace ruvo::espeak {

namespace {

constexpr char kSeparator = '|';

/// Why a thread cannot start now (the system's reason), or empty when one can. espeak-ng 1.51
/// starts a thread of its own in espeak_ng_Initialize, whatever the output mode, and asserts
/// (an abort) when the system refuses it; a thread started the same way first (the default
/// attributes: the same stack) tells whether that one would start.
QString threadStartProblem() {
    pthread_t probe{};
    const int refused = ::pthread_create(
        &probe, nullptr, [](void *) -> void * { return nullptr; }, nullptr);
    if (refused != 0)
        return QString::fromLocal8Bit(std::strerror(refused));
    ::pthread_join(probe, nullptr);
    return {};
}

/// What one espeak_Synth call speaks, gathered by the synthesis callback.
struct Spoken {
    int sampleRate = 0;
    std::vector<float> samples;
    std::vector<std::pair<int, QString>> phonemes; ///< the sample each phoneme begins at
};

/// Where the callback puts what is spoken: set, under the engine's lock, for one call.
Spoken *gathered = nullptr;

int gather(short *wave, int count, espeak_EVENT *events) {
    if (gathered == nullptr)
        return 0;
    for (espeak_EVENT *event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type != espeakEVENT_PHONEME)
            continue;
        std::array<char, 9> name{};
        std::memcpy(name.data(), event->id.string, 8);
        gathered->phonemes.emplace_back(event->sample, QString::fromLatin1(name.data()));
    }
    for (int i = 0; wave != nullptr && i < count; ++i)
        gathered->samples.push_back(static_cast<float>(wave[i]) / 32768.0f);
    return 0; // go on
}

// The one espeak-ng of the process: started on first use, every call under one lock. A start
// that the system refused a thread is tried again at the next use.
class EspeakEngine {
public:
    static EspeakEngine &instance() {
        static EspeakEngine engine;
        engine.startUnlessStarted();
        return engine;
    }

    EspeakEngine(const EspeakEngine &) = delete;
    EspeakEngine &operator=(const EspeakEngine &) = delete;

    bool available() {
        std::lock_guard lock(m_mutex);
        return m_error.isEmpty();
    }
    QString error() {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

    QString phonemes(const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        std::lock_guard lock(m_mutex);
        if (!m_error.isEmpty())
            return {};
        QString result;
        const void *rest = utf8.constData();
        // Each call translates up to the end of a clause and moves `rest` on (null at the end).
        while (rest != nullptr) {
            const char *clause =
                espeak_TextToPhonemes(&rest, espeakCHARS_UTF8, int(kSeparator) << 8);
            if (clause == nullptr)
                break;
            if (!result.isEmpty())
                result.append(u' ');
            result.append(QString::fromUtf8(clause));
        }
        return result;
    }

    std::optional<Spoken> speak(const QString &text, const char *voiceName, int pitch, int rate) {
        const QByteArray utf8 = text.toUtf8();
        std::lock_guard lock(m_mutex);
        if (!m_error.isEmpty() || !useVoice(voiceName))
            return std::nullopt;
        espeak_SetParameter(espeakPITCH, pitch, 0);
        espeak_SetParameter(espeakRANGE, 0, 0);
        espeak_SetParameter(espeakRATE, rate, 0);
        Spoken spoken;
        spoken.sampleRate = m_sampleRate;
        gathered = &spoken;
        const espeak_ERROR result =
            espeak_Synth(utf8.constData(), static_cast<std::size_t>(utf8.size()) + 1, 0,
                         POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        gathered = nullptr;
        if (result != EE_OK || m_sampleRate <= 0)
            return std::nullopt;
        return spoken;
    }

private:
    EspeakEngine() = default;

    /// Makes `voiceName` the voice, unless it is already.
    bool useVoice(const char *voiceName) {
        if (m_voice == voiceName)
            return true;
        if (espeak_ng_SetVoiceByName(voiceName) != ENS_OK)
            return false;
        m_voice = voiceName;
        return true;
    }

    void startUnlessStarted() {
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        if (const QString problem = threadStartProblem(); !problem.isEmpty()) {
            m_error = QStringLiteral("espeak-ng with the voice \"ru\" did not start: cannot "
                                     "start a thread: %1")
                          .arg(problem);
            return;
        }
        m_error.clear();
        // The synchronous output hands the samples to the callback and opens no sound device;
        // the phoneme events, which say where the voice's vowels lie, are only to be had
        // through this older call.
        m_sampleRate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        const espeak_ng_STATUS status = espeak_ng_SetVoiceByName("ru");
        if (status != ENS_OK)
            m_error = describe(status);
        else
            m_voice = "ru";
        espeak_SetSynthCallback(gather);
        m_started = true;
    }

    ~EspeakEngine() {
        if (m_started)
            espeak_ng_Terminate();
    }

    static QString describe(espeak_ng_STATUS status) {
        std::array<char, 512> message{};
        espeak_ng_GetStatusCodeMessage(status, message.data(), message.size());
        return QStringLiteral("espeak-ng with the voice \"ru\" did not start: %1")
            .arg(QString::fromLocal8Bit(message.data()));
    }

    std::mutex m_mutex;
    QString m_error;
    std::string_view m_voice;
    int m_sampleRate = 0; ///< of what it speaks
    bool m_started = false;
};

} // namespace

bool available() {
    return EspeakEngine::instance().available();
}

QString errorText() {
    return EspeakEngine::instance().error();
}

QString phonemes(const QString &text) {
    return EspeakEngine::instance().phonemes(text);
}

bool namesVowel(QStringView phoneme) {
    static constexpr std::u16string_view kVowelSymbols = u"aAeEiIoOuUyV8@";
    // The helper vowel of clusters such as "пр", "здр" and the glide of a soft sign before a
    // consonant ("горький", "теперь") are no syllables.
    if (phoneme == u"@-" || phoneme == u"I^")
        return false;
    return std::any_of(phoneme.begin(), phoneme.end(), [](QChar c) {
        return kVowelSymbols.find(c.unicode()) != std::u16string_view::npos;
    });
}

std::optional<SpokenSyllable> speak(const QString &text, const char *voiceName, int pitch,
                                    int wordsPerMinute) {
    auto spoken = EspeakEngine::instance().speak(text, voiceName, pitch, wordsPerMinute);
    if (!spoken)
        return std::nullopt;
    SpokenSyllable syllable;
    syllable.sampleRate = spoken->sampleRate;
    const int size = static_cast<int>(spoken->samples.size());
    const auto &phonemes = spoken->phonemes;
    for (std::size_t i = 0; i < phonemes.size(); ++i) {
        QStringView name(phonemes[i].second);
        while (!name.isEmpty() && (name.front() == u'\'' || name.front() == u','))
            name = name.sliced(1);
        if (!namesVowel(name))
            continue;
        syllable.vowelBegin = std::clamp(phonemes[i].first, 0, size);
        syllable.vowelEnd = i + 1 < phonemes.size()
                                ? std::clamp(phonemes[i + 1].first, syllable.vowelBegin, size)
                                : size;
        syllable.samples = std::move(spoken->samples);
        return syllable;
    }
    return std::nullopt;
}

} // namespace ruvo::espeak
