// Tests may include any layer.
#include <QTest>

#include "cli/escapes.h"
#include "demo/unit1.h"
