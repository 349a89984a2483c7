#include "platform/espeak/espeak_stress_source.h"
