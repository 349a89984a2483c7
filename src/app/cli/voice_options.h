#pragma once
// --voice high|low, the singing voice of the commands that sing.

#include "app/cli/command_table.h"
#include "export/sung_melody.h"

#include <QCommandLineParser>
#include <optional>

namespace ruvo::cli {

inline const QString kVoiceOption = QStringLiteral("voice");

/// The voice --voice names, none without the option; nullopt (after printing why) for any
/// other value than high or low.
std::optional<std::optional<SingingVoice>> singingVoice(const QCommandLineParser &parser);

} // namespace ruvo::cli
