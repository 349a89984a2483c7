/*
 * Reads the voice option into a nested optional: the outer level is empty only after a mistake,
 * the inner one when the option was not given.
 */
#include "app/cli/voice_options.h"

#include "app/cli/cli_io.h"

namespace ruvo::cli {

std::optional<std::optional<SingingVoice>> singingVoice(const QCommandLineParser &parser) {
    if (!parser.isSet(kVoiceOption))
        return std::optional<SingingVoice>{};
    const QString value = parser.value(kVoiceOption);
    if (value == u"high")
        return std::optional<SingingVoice>{SingingVoice::High};
    if (value == u"low")
        return std::optional<SingingVoice>{SingingVoice::Low};
    printError(QStringLiteral("--voice takes high or low, not \"%1\"").arg(value));
    return std::nullopt;
}

} // namespace ruvo::cli
