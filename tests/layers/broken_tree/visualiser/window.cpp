// The visualiser on Qt and the widgets: allowed.
#include <QWidget>

#include "component/quirn.h"
#include "widgets/file_mask.h"
