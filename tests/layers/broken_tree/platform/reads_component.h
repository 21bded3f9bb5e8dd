// A platform header that reaches up into the component.
#pragma once

#include <string>

#include "component/quirn.h"
#include "platform/slack.h"
