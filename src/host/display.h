#pragma once

#include <string>
#include <vector>

#include "host/hostconfig.h"

namespace orcev {

// Why the window could not be shown on the X display that Qt would use, or
// an empty text when it can. Qt's X11 platform is the one used unless
// `-platform NAME` among `args` or QT_QPA_PLATFORM names another; then
// nothing is checked. The display is `-display NAME` or DISPLAY. The text
// says what is wrong and how to run without a display.
std::string DisplayProblem(const std::vector<std::string>& args, const TEnvLookup& getenv);

}  // namespace orcev
