// Half of a loop between two folders, for the include-graph check.
#include "second/b.h"
