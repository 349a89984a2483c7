#pragma once
// Problems (interfaces/problem.h) in English, as the command line prints them, and the words
// the files' own problems are made of.

#include "interfaces/problem.h"

#include <QString>
#include <sys/types.h>

namespace ruvo::files {

/// `problem` in English: "cannot write PATH: No space left on device". The system's reason is
/// strerror's, in the language of the process's locale.
QString englishText(const Problem &problem);

/// What `mode` says the file is, when it is no regular file (Unknown for one).
Problem::FileType fileTypeOf(mode_t mode);

/// A count of bytes as the messages give it: "1 GiB", "16 MiB", or "1000 bytes".
QString byteCountText(qint64 bytes);

} // namespace ruvo::files
