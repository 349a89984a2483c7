#include "platform/a/a.h"
