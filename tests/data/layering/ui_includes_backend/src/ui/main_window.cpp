#include "platform/null/null_midi_output.h"
