#include "host/display.h"

#include <xcb/xcb.h>

namespace orcev {

namespace {

std::string OptionValue(const std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            return args[i + 1];
    return {};
}

}  // namespace

std::string DisplayProblem(const std::vector<std::string>& args, const TEnvLookup& getenv) {
    std::string platform = OptionValue(args, "-platform");
    if (platform.empty())
        if (auto env = getenv("QT_QPA_PLATFORM"))
            platform = *env;
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return {};

    static const std::string without =
        "To run without a display, leave DISPLAY unset and start ./orcev run: it opens a "
        "virtual display and serves it over VNC on this machine's loopback address.";
    std::string display = OptionValue(args, "-display");
    if (display.empty())
        if (auto env = getenv("DISPLAY"))
            display = *env;
    if (display.empty())
        return "there is no display to open the window on (DISPLAY is not set). " + without;

    // What Qt's X11 platform does first; it aborts the program when this fails.
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    const int error = xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (error == 0)
        return {};
    return "the display \"" + display +
           "\" cannot be opened (no X server answers there, or it refuses this " + "user). " +
           without;
}

}  // namespace orcev
