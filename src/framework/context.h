#pragma once

#include <chrono>
#include <string>

#include "rpc/limits.h"

namespace orcev {

// What the host tells the framework about the session: the current branch,
// whether the user may change it, where the application server and the
// database are, and the picture of labour codes. The host sets it once at
// start-up (and again when the user switches branch); module code reads it
// through the services below. The value exists once per process: the
// framework is a shared library.
struct THostContext {
    std::string BranchCode;
    std::string BranchName;
    bool BranchFixed = false;
    std::string ServerHost = "127.0.0.1";
    int ServerPort = 0;
    // How long a call to the server waits for its answer: by default just
    // past what the server may take by its own bounds, so that a server that
    // stopped answering is given up on within seconds, not minutes.
    std::chrono::milliseconds CallTimeout = rpc::kDefaultCallTimeout;
    std::string LabourPicture = "99.99.9999;0;_";
    std::string DatabaseUrl;
    // The application server's token file; empty when the server wants none.
    std::string TokenFile;
    // Folder of the user's configuration; empty means $XDG_CONFIG_HOME/orcev
    // (or ~/.config/orcev). See ConfigFolder().
    std::string ConfigDir;
};

// Replaces the whole context. Call from the user-interface thread only (the
// host at start-up, tests in their set-up); so are the readings below. Debug
// builds assert it.
void SetHostContext(THostContext context);
const THostContext& HostContext();

// The folder for the user's configuration files: ConfigDir when set, else
// $XDG_CONFIG_HOME/orcev, else $HOME/.config/orcev. Not created here.
std::string ConfigFolder();

// The services of the branch context.
std::string FiliProc();      // current branch code
std::string NomeFiliProc();  // its name
bool ModuFili();             // true when the host fixes the branch
std::string WebURL();        // the application server's host
int WebPort();               // its port
// Edit masks kept by the host, by number: 0 is the picture of labour codes.
// Any other number gives the empty mask (no mask).
std::string DBPict(int which);

}  // namespace orcev
