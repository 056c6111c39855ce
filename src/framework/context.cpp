#include "framework/context.h"

#include <cassert>
#include <cstdlib>
#include <thread>

namespace orcev {

namespace {

// The thread that loaded the framework, which is the user-interface thread.
const std::thread::id theUserInterfaceThread = std::this_thread::get_id();

THostContext& Current() {
    // Debug builds catch a read or write from another thread (the worker of
    // a blocking call, say): copy what the worker needs before the call.
    assert(std::this_thread::get_id() == theUserInterfaceThread &&
           "the host context belongs to the user-interface thread");
    static THostContext context;
    return context;
}

}  // namespace

void SetHostContext(THostContext context) {
    Current() = std::move(context);
}

const THostContext& HostContext() {
    return Current();
}

std::string ConfigFolder() {
    const THostContext& c = Current();
    if (!c.ConfigDir.empty())
        return c.ConfigDir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/orcev";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/orcev";
    return ".orcev";
}

std::string FiliProc() {
    return Current().BranchCode;
}
std::string NomeFiliProc() {
    return Current().BranchName;
}
bool ModuFili() {
    return Current().BranchFixed;
}
std::string WebURL() {
    return Current().ServerHost;
}
int WebPort() {
    return Current().ServerPort;
}

std::string DBPict(int which) {
    return which == 0 ? Current().LabourPicture : std::string();
}

}  // namespace orcev
