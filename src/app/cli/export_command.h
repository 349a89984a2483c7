#pragma once
// ruvo-cli export: the melody or the auto-composition of a poem saved as a MIDI or WAV file.

#include <QStringList>

namespace ruvo::cli {

/// export [--defaults|--settings DIR] [--beep|--midi] [--tempo T] [--instrument N]
///        [--accompaniment] [--rate HZ] FILE -o OUT
/// `args` start with the command's name; returns the exit code.
int runExport(const QStringList &args);

} // namespace ruvo::cli
