#include "platform/b/b.h"
