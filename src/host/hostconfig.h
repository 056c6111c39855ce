#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rpc/limits.h"

namespace orcev {

// What the desktop host runs with: the branch it starts on, the application
// server it talks to, the database it reads look-ups from, the picture of
// labour codes and the locale. The defaults are the local demo that
// `./orcev run` sets up.
struct THostConfig {
    std::string BranchCode = "0001";
    std::string BranchName;    // empty: the framework looks it up
    bool FixedBranch = false;  // true: the user cannot change the branch
    std::string ServerHost = "127.0.0.1";
    int ServerPort = 8750;
    // How long a call waits for the server's answer. The default is the
    // server's own bounds (its lock and statement timeouts) with a margin;
    // a site that raises those raises this too.
    std::chrono::milliseconds CallTimeout = rpc::kDefaultCallTimeout;
    std::string DbUrl;  // empty: the demo SQLite file (DefaultDbUrl)
    // Edit mask of labour codes; unset: the framework's own default. An empty
    // text means no mask.
    std::optional<std::string> LabourPicture;
    // The desk's locale: the formats of numbers and dates and the language
    // of Qt's own texts. pt_BR is the one there is.
    std::string Locale = "pt_BR";
    // The file holding the application server's token (mode 600); empty
    // sends none. The path only: the token itself is read when connecting.
    std::string TokenFile;
    std::string ConfigFile;  // the file that was read, empty when none

    std::string ServerAddress() const;  // "host:port"
};

// A configuration that cannot be used: the text says which setting, where it
// came from and what is wrong with it.
class EHostConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "HOST:PORT" with a port of 1 to 65535; an IPv6 host goes in brackets
// ("[::1]:8750"). Throws EHostConfigError naming `origin` otherwise.
void ParseServerAddress(const std::string& text, const std::string& origin, std::string& host,
                        int& port);

// A call's wait for its answer, in milliseconds: a whole number from
// kMinCallTimeoutMs (a tenth of a second) to kMaxCallTimeoutMs (an hour).
// Throws EHostConfigError naming `origin` otherwise.
inline constexpr long kMinCallTimeoutMs = 100;
inline constexpr long kMaxCallTimeoutMs = 3'600'000;
std::chrono::milliseconds ParseCallTimeout(const std::string& text, const std::string& origin);

// "1", "true", "yes", "on" and "0", "false", "no", "off", any case.
bool ParseFlag(const std::string& text, const std::string& origin);

// Settings by name, as they stand in the file: branch, branch_name,
// fixed_branch, server, call_timeout_ms, db, labour_picture, locale,
// token_file. Unknown names throw, so a
// misspelt key does not silently fall back to a default.
void ApplySettings(THostConfig& config, const std::map<std::string, std::string>& settings,
                   const std::string& origin);

// The environment's overrides: ORCEV_BRANCH, ORCEV_BRANCH_NAME,
// ORCEV_FIXED_BRANCH, ORCEV_SERVER, ORCEV_CALL_TIMEOUT_MS, ORCEV_DB, ORCEV_LABOUR_PICTURE,
// ORCEV_LOCALE, ORCEV_TOKEN_FILE. `getenv` answers nullopt for an unset variable.
using TEnvLookup = std::function<std::optional<std::string>(const std::string&)>;
std::map<std::string, std::string> SettingsFromEnvironment(const TEnvLookup& getenv);

// The command line, without the program name: --branch CODE,
// --branch-name NAME, --fixed-branch, --server HOST:PORT, --call-timeout-ms MS,
// --db URL,
// --config FILE, --labour-picture MASK, --locale NAME, --help,
// --check-config.
struct TCommandLine {
    std::map<std::string, std::string> Settings;
    std::optional<std::string> ConfigFile;
    bool Help = false;
    bool CheckOnly = false;  // check the configuration (and the display), open no window
};
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string CommandLineHelp();

// Reads a file of "key = value" lines; lines starting with '#' or ';' are
// comments, and an "[orcev]" header is allowed. Throws when the file cannot
// be read or a line is not of that form.
std::map<std::string, std::string> ReadSettingsFile(const std::string& path);

// Where the file is looked for when neither --config nor ORCEV_CONFIG names
// one: $XDG_CONFIG_HOME/orcev/orcev.conf, else ~/.config/orcev/orcev.conf.
std::string DefaultConfigPath(const TEnvLookup& getenv);

// The demo database that `./orcev run` creates:
// sqlite:$XDG_DATA_HOME/orcev/demo.sqlite, else ~/.local/share/orcev/demo.sqlite.
std::string DefaultDbUrl(const TEnvLookup& getenv);

// The whole lookup: defaults, then the file (the one the command line or
// ORCEV_CONFIG names, which must exist, or the default one when present),
// then the environment, then the command line.
THostConfig LoadHostConfig(const std::vector<std::string>& args, const TEnvLookup& getenv,
                           bool* help = nullptr, bool* checkOnly = nullptr);

struct THostContext;
// What the framework's branch and server services answer for this
// configuration (FiliProc, NomeFiliProc, ModuFili, WebURL, WebPort, DBPict).
THostContext MakeHostContext(const THostConfig& config);

// A database URL with any password replaced by "***", fit for showing.
std::string RedactDbUrl(const std::string& url);

}  // namespace orcev
