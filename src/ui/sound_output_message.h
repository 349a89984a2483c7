#pragma once
// The user hears of a sound output that could not be opened: one message that does not block,
// saying why each audio API gave no sound. The run goes on silent.

#include <QString>

class QMessageBox;
class QWidget;

namespace ruvo {
class SoundOutputStatus;
struct SoundOutputFailure;
} // namespace ruvo

namespace ruvo::ui {

/// When `status` (may be null) has a failed open to tell, shows it over `owner` as a warning
/// that does not block; the status tells it once, so the message comes once in a run of the
/// program. Returns the message, or nullptr when there was nothing to tell.
QMessageBox *tellSoundOutputFailure(QWidget *owner, SoundOutputStatus *status);

/// Why nothing sounds, one line per audio API tried.
QString soundOutputFailureText(const SoundOutputFailure &failure);

} // namespace ruvo::ui
