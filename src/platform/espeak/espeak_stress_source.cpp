#include "platform/espeak/espeak_stress_source.h"

#include "conversion/stress_marks.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string_view>

namespace ruvo {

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

private:
    EspeakEngine() = default;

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
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        // Phonemes need no sound output: espeak_ng_InitializeOutput would make one, which
        // connects to the sound server (its threads, its shared memory) and is never used.
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        if (status == ENS_OK)
            status = espeak_ng_SetVoiceByName("ru");
        if (status != ENS_OK)
            m_error = describe(status);
        espeak_ng_ClearErrorContext(&context);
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
    bool m_started = false;
};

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

} // namespace

std::optional<int> stressedVowelFromPhonemes(QStringView phonemes, int vowelLetters) {
    int vowels = 0;
    std::optional<int> primary;
    std::optional<int> secondary;
    char pendingStress = 0;
    for (const auto word : phonemes.tokenize(u' ', Qt::SkipEmptyParts)) {
        for (auto phoneme : word.tokenize(QChar(kSeparator), Qt::SkipEmptyParts)) {
            // A stress mark stands before the syllable it stresses, in front of its onset or
            // its vowel, so it holds until the next vowel.
            while (!phoneme.isEmpty() && (phoneme.front() == u'\'' || phoneme.front() == u',')) {
                pendingStress = phoneme.front() == u'\'' ? '\'' : ',';
                phoneme = phoneme.sliced(1);
            }
            if (!namesVowel(phoneme))
                continue;
            if (pendingStress == '\'')
                primary = vowels;
            else if (pendingStress == ',')
                secondary = vowels;
            pendingStress = 0;
            ++vowels;
        }
    }
    if (vowels != vowelLetters)
        return std::nullopt;
    return primary ? primary : secondary;
}

EspeakStressSource::EspeakStressSource() {
    EspeakEngine::instance();
}

bool EspeakStressSource::isAvailable() const {
    return EspeakEngine::instance().available();
}

QString EspeakStressSource::errorText() const {
    return EspeakEngine::instance().error();
}

QString EspeakStressSource::phonemes(const QString &text) {
    return EspeakEngine::instance().phonemes(text);
}

std::optional<int> EspeakStressSource::stressedVowel(const QString &lowerWord) {
    if (isCliticWord(lowerWord))
        return std::nullopt;
    const int vowels = vowelCount(lowerWord);
    if (vowels <= 1)
        return vowels == 1 ? std::optional<int>(0) : std::nullopt;
    const auto cached = m_cache.constFind(lowerWord);
    if (cached != m_cache.cend())
        return cached.value();
    const auto stressed = stressedVowelFromPhonemes(phonemes(lowerWord), vowels);
    m_cache.insert(lowerWord, stressed);
    return stressed;
}

} // namespace ruvo
