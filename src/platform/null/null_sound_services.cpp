#include "platform/null/null_sound_services.h"
