#include "platform/virtual/virtual_sound_services.h"
