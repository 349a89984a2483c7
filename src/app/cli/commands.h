#pragma once
// The ruvo-cli commands. Each takes its arguments with the command's name first and returns
// the process exit code.

#include <QStringList>

namespace ruvo::cli {

int runNotes(const QStringList &args);
int runNote(const QStringList &args);
int runPlay(const QStringList &args);
int runAccompaniment(const QStringList &args);
int runSequence(const QStringList &args);
int runDevices(const QStringList &args);

} // namespace ruvo::cli
