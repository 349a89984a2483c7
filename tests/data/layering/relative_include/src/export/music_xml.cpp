#include "../ui/twips.h"
