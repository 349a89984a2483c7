// through the build folder's include folder of the windows
#include "../../build/layers/ruvo_ui/ui/twips.h"
