#include "verse/scansion.h"
