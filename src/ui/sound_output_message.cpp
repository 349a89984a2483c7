/*
 * Turns a failed sound open into one Russian warning. Control enters at the bottom: the status is
 * asked for its pending failure, the failure becomes one line per audio API plus an optional hint,
 * and showWarning puts the result under a fixed headline. The text builder never touches the
 * status, so it can be called without using the report up.
 */
#include "ui/sound_output_message.h"

#include "interfaces/sound_output_status.h"
#include "ui/store_problem_message.h"

#include <QMessageBox>
#include <QStringList>

namespace ruvo::ui {

namespace {

/// The API by the name its users know it by.
QString apiName(const QString &id) {
    if (id == u"pulse")
        return QStringLiteral("PulseAudio");
    if (id == u"jack")
        return QStringLiteral("JACK");
    if (id == u"alsa")
        return QStringLiteral("ALSA");
    // An id without a branch above appears in the message as it is.
    return id;
}

QString apiLine(const AudioApiFailure &api) {
    QString line = apiName(api.api) + QStringLiteral(": ");
    switch (api.kind) {
    case AudioApiFailure::Kind::NoServer:
        line += QStringLiteral("звуковой сервер недоступен");
        break;
    case AudioApiFailure::Kind::NoDevice:
        line += QStringLiteral("звуковой карты не найдено");
        break;
    case AudioApiFailure::Kind::StreamRefused:
        line += QStringLiteral("устройство вывода не приняло звук");
        break;
    }
    // With the id alsa, kind NoDevice and reason X the line reads "ALSA: звуковой карты не найдено
    // (X)."; without a reason the brackets are left out.
    if (!api.reason.isEmpty())
        line += QStringLiteral(" (%1)").arg(api.reason);
    return line + u'.';
}

} // namespace

QString soundOutputFailureText(const SoundOutputFailure &failure) {
    QStringList lines;
    if (failure.silentChosen)
        lines << QStringLiteral("При запуске выбран вывод без звука (--audio null).");
    for (const AudioApiFailure &api : failure.apis)
        lines << apiLine(api);
    // Advice on starting a server or plugging in a card would mislead a user who asked for
    // silence, so that case gets only the first line and whatever APIs are listed.
    if (!failure.silentChosen)
        lines << QStringLiteral("Чтобы мелодия зазвучала, запустите звуковой сервер (PulseAudio "
                                "или JACK) или подключите звуковую карту и откройте программу "
                                "заново.");
    return lines.join(u'\n');
}

QMessageBox *tellSoundOutputFailure(QWidget *owner, SoundOutputStatus *status) {
    if (!status)
        return nullptr;
    // Taking uses the report up, so from here on a failure has to end in a shown message.
    const std::optional<SoundOutputFailure> failure = status->takeOpenFailure();
    if (!failure)
        return nullptr;
    return showWarning(owner, QStringLiteral("SoundOutputMessage"),
                       QStringLiteral("Звука нет: звуковой вывод не удалось открыть. Мелодия "
                                      "играется дальше без звука."),
                       soundOutputFailureText(*failure));
}

} // namespace ruvo::ui
