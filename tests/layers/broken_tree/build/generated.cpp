// Build trees are not checked.
#include "demo/unit1.h"
