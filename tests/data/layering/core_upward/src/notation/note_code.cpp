#include "playback/melody_run.h"
