// The command reading the test support.
#include <QtCore/qglobal.h>

#include "cli/escapes.h"
#include "tests/support/test_files.h"
