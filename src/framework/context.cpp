#include "framework/context.h"

#include <cstdlib>

namespace orcev {

namespace {

THostContext& Current() {
    static THostContext context;
    return context;
}

}  // namespace

void SetHostContext(THostContext context) { Current() = std::move(context); }

const THostContext& HostContext() { return Current(); }

std::string ConfigFolder() {
    const THostContext& c = Current();
    if (!c.ConfigDir.empty()) return c.ConfigDir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/orcev";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/orcev";
    return ".orcev";
}

std::string FiliProc() { return Current().BranchCode; }
std::string NomeFiliProc() { return Current().BranchName; }
bool ModuFili() { return Current().BranchFixed; }
std::string WebURL() { return Current().ServerHost; }
int WebPort() { return Current().ServerPort; }

std::string DBPict(int which) { return which == 0 ? Current().LabourPicture : std::string(); }

}  // namespace orcev
