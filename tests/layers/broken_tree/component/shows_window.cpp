// Component code that shows a window and reads a widget.
#include <QWidget>

#include "platform/slack.h"
#include "widgets/file_mask.h"
