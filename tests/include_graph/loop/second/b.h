// The other half of the loop.
#include "first/a.h"
