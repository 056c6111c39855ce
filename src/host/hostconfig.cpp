#include "host/hostconfig.h"

#include <CLI/CLI.hpp>

#include "framework/context.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace orcev {

namespace {

// ASCII only: the C library's tolower follows the process's locale, and
// tr_TR's has no lower case of "I".
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The password part of "scheme://user:password@host/...", as offsets; npos
// when the URL carries none.
std::pair<std::size_t, std::size_t> PasswordSpan(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return {std::string::npos, 0};
    auto start = scheme + 3;
    auto at = url.find('@', start);
    auto slash = url.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return {std::string::npos, 0};
    auto colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return {std::string::npos, 0};
    return {colon + 1, at - colon - 1};
}

bool UrlHasPassword(const std::string& url) {
    auto [pos, len] = PasswordSpan(url);
    if (pos != std::string::npos && len > 0)
        return true;
    // Key=value connection strings ("postgresql:dbname=x password=y").
    return Lower(url).find("password=") != std::string::npos;
}

std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string Home(const TEnvLookup& getenv) {
    auto home = getenv("HOME");
    return home && !home->empty() ? *home : std::string(".");
}

}  // namespace

std::string THostConfig::ServerAddress() const {
    if (ServerHost.find(':') != std::string::npos)
        return "[" + ServerHost + "]:" + std::to_string(ServerPort);
    return ServerHost + ":" + std::to_string(ServerPort);
}

void ParseServerAddress(const std::string& text, const std::string& origin, std::string& host,
                        int& port) {
    auto bad = [&](const std::string& why) {
        return EHostConfigError(origin + ": server address \"" + text + "\" " + why +
                                " (expected HOST:PORT, e.g. 127.0.0.1:8750)");
    };
    if (text.find_first_of("/@ \t") != std::string::npos)
        throw bad("is not a bare host and port");
    std::string h, p;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            throw bad("is not [IPV6]:PORT");
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos)
            throw bad("has no port");
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (h.find(':') != std::string::npos)
            throw bad("has more than one ':'; put an IPv6 host in brackets");
    }
    if (h.empty())
        throw bad("has no host");
    if (p.empty())
        throw bad("has no port");
    int value = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (ec != std::errc() || end != p.data() + p.size())
        throw bad("has a port that is not a number");
    if (value < 1 || value > 65535)
        throw bad("has a port outside 1-65535");
    host = h;
    port = value;
}

// The desk's locales: the module's formats, the decimal comma its key filter
// takes and its texts are Brazilian Portuguese, and Qt's texts follow them.
// A name may carry its codeset, as LANG does ("pt_BR.UTF-8").
std::string ParseLocale(const std::string& text, const std::string& origin) {
    const std::string name = text.substr(0, text.find('.'));
    const std::string codeset = text.size() > name.size() ? Lower(text.substr(name.size())) : "";
    if (name == "pt_BR" && (codeset.empty() || codeset == ".utf-8" || codeset == ".utf8"))
        return name;
    throw EHostConfigError(origin + ": \"" + text +
                           "\" is no locale of the desk (known: pt_BR, whose formats, decimal "
                           "comma and texts the screens are made for)");
}

std::chrono::milliseconds ParseCallTimeout(const std::string& text, const std::string& origin) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        value < kMinCallTimeoutMs || value > kMaxCallTimeoutMs)
        throw EHostConfigError(origin + ": \"" + text + "\" is not a number of milliseconds from " +
                               std::to_string(kMinCallTimeoutMs) + " to " +
                               std::to_string(kMaxCallTimeoutMs));
    return std::chrono::milliseconds(value);
}

bool ParseFlag(const std::string& text, const std::string& origin) {
    auto t = Lower(text);
    if (t == "1" || t == "true" || t == "yes" || t == "on")
        return true;
    if (t == "0" || t == "false" || t == "no" || t == "off")
        return false;
    throw EHostConfigError(origin + ": \"" + text + "\" is not a yes/no value (use true or false)");
}

void ApplySettings(THostConfig& config, const std::map<std::string, std::string>& settings,
                   const std::string& origin) {
    for (const auto& [key, value] : settings) {
        const std::string where = origin + ": " + key;
        if (key == "branch") {
            if (value.empty())
                throw EHostConfigError(where + ": the branch code is empty");
            config.BranchCode = value;
        } else if (key == "branch_name") {
            config.BranchName = value;
        } else if (key == "fixed_branch") {
            config.FixedBranch = ParseFlag(value, where);
        } else if (key == "server") {
            ParseServerAddress(value, where, config.ServerHost, config.ServerPort);
        } else if (key == "call_timeout_ms") {
            config.CallTimeout = ParseCallTimeout(value, where);
        } else if (key == "db") {
            if (value.empty())
                throw EHostConfigError(where + ": the database URL is empty");
            config.DbUrl = value;
        } else if (key == "labour_picture") {
            config.LabourPicture = value;
        } else if (key == "locale") {
            config.Locale = ParseLocale(value, where);
        } else if (key == "token_file") {
            config.TokenFile = value;
        } else {
            throw EHostConfigError(origin + ": unknown setting \"" + key +
                                   "\" (known: branch, branch_name, fixed_branch, server, "
                                   "call_timeout_ms, db, labour_picture, locale, token_file)");
        }
    }
}

std::map<std::string, std::string> SettingsFromEnvironment(const TEnvLookup& getenv) {
    static const std::pair<const char*, const char*> names[] = {
        {"ORCEV_BRANCH", "branch"},
        {"ORCEV_BRANCH_NAME", "branch_name"},
        {"ORCEV_FIXED_BRANCH", "fixed_branch"},
        {"ORCEV_SERVER", "server"},
        {"ORCEV_CALL_TIMEOUT_MS", "call_timeout_ms"},
        {"ORCEV_DB", "db"},
        {"ORCEV_LABOUR_PICTURE", "labour_picture"},
        {"ORCEV_LOCALE", "locale"},
        {"ORCEV_TOKEN_FILE", "token_file"},
    };
    std::map<std::string, std::string> out;
    for (auto [var, key] : names)
        if (auto v = getenv(var))
            out[key] = *v;
    return out;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CLI::App app{"orcev desktop host", "orcev-desk"};
    app.set_help_flag();  // --help is ours, so the caller decides how to print it
    TCommandLine out;
    std::string branch, branchName, server, callTimeout, db, config, picture, locale;
    bool fixed = false;
    auto* oBranch = app.add_option("--branch", branch);
    auto* oName = app.add_option("--branch-name", branchName);
    auto* oFixed = app.add_flag("--fixed-branch", fixed);
    auto* oServer = app.add_option("--server", server);
    auto* oCallTimeout = app.add_option("--call-timeout-ms", callTimeout);
    auto* oDb = app.add_option("--db", db);
    auto* oConfig = app.add_option("--config", config);
    auto* oPicture = app.add_option("--labour-picture", picture);
    auto* oLocale = app.add_option("--locale", locale);
    app.add_flag("-h,--help", out.Help);
    app.add_flag("--check-config", out.CheckOnly);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        throw EHostConfigError(std::string("command line: ") + e.what());
    }
    if (*oBranch)
        out.Settings["branch"] = branch;
    if (*oName)
        out.Settings["branch_name"] = branchName;
    if (*oFixed)
        out.Settings["fixed_branch"] = fixed ? "true" : "false";
    if (*oServer)
        out.Settings["server"] = server;
    if (*oCallTimeout)
        out.Settings["call_timeout_ms"] = callTimeout;
    if (*oDb) {
        // A password on a command line is visible to every user of the machine.
        if (UrlHasPassword(db))
            throw EHostConfigError(
                "command line: --db: the URL carries a password; give it in PGPASSWORD or "
                "~/.pgpass instead");
        out.Settings["db"] = db;
    }
    if (*oConfig)
        out.ConfigFile = config;
    if (*oPicture)
        out.Settings["labour_picture"] = picture;
    if (*oLocale)
        out.Settings["locale"] = locale;
    return out;
}

std::string CommandLineHelp() {
    return "usage: orcev-desk [options]\n"
           "  --branch CODE          branch the host starts on (default 0001)\n"
           "  --branch-name NAME     that branch's name (default: looked up)\n"
           "  --fixed-branch         the user cannot change the branch\n"
           "  --server HOST:PORT     application server (default 127.0.0.1:8750)\n"
           "  --call-timeout-ms MS   how long a call waits for the server's answer (default " +
           std::to_string(rpc::kDefaultCallTimeout.count()) +
           ":\n"
           "                         the server's lock and statement timeouts and a margin)\n"
           "  --db URL               database for look-ups (default the demo SQLite file)\n"
           "  --config FILE          configuration file (default $XDG_CONFIG_HOME/orcev/orcev.conf)\n"
           "  --labour-picture MASK  edit mask of labour codes\n"
           "  --locale NAME          the desk's locale: its formats and Qt's texts (pt_BR, the one)\n"
           "  --check-config         check the configuration, and the display when DISPLAY is set;\n"
           "                         exit 0 when both are usable, 2 (bad setting) or 1 (no display)\n"
           "  --version              print the version and exit\n"
           "Environment: ORCEV_CONFIG, ORCEV_BRANCH, ORCEV_BRANCH_NAME, ORCEV_FIXED_BRANCH,\n"
           "ORCEV_SERVER, ORCEV_CALL_TIMEOUT_MS, ORCEV_DB, ORCEV_LABOUR_PICTURE, ORCEV_LOCALE,\n"
           "ORCEV_TOKEN_FILE.\n"
           "The file, then the environment, then the command line: each overrides the one before.\n";
}

std::map<std::string, std::string> ReadSettingsFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw EHostConfigError(path + ": configuration file not found");
    std::ifstream in(path);
    if (!std::filesystem::is_regular_file(path, ec) || !in)
        throw EHostConfigError(path + ": configuration file cannot be read");
    // Plain lines "key = value". A value is taken as it stands up to the end
    // of the line (edit masks hold ';' and '#'), so comments go on lines of
    // their own; surrounding double quotes are dropped.
    std::map<std::string, std::string> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = Trim(line);
        if (t.empty() || t.front() == '#' || t.front() == ';')
            continue;
        const std::string where = path + ":" + std::to_string(number);
        if (t.front() == '[') {
            if (t == "[orcev]" || t == "[General]")
                continue;
            throw EHostConfigError(where + ": unknown section " + t +
                                   " (keys go at the top or under [orcev])");
        }
        auto eq = t.find('=');
        if (eq == std::string::npos)
            throw EHostConfigError(where + ": expected key=value, found \"" + t + "\"");
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        if (key.empty())
            throw EHostConfigError(where + ": a value without a key");
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        out[key] = value;
    }
    return out;
}

std::string DefaultConfigPath(const TEnvLookup& getenv) {
    auto xdg = getenv("XDG_CONFIG_HOME");
    std::string base = xdg && !xdg->empty() ? *xdg : Home(getenv) + "/.config";
    return base + "/orcev/orcev.conf";
}

std::string DefaultDbUrl(const TEnvLookup& getenv) {
    auto xdg = getenv("XDG_DATA_HOME");
    std::string base = xdg && !xdg->empty() ? *xdg : Home(getenv) + "/.local/share";
    return "sqlite:" + base + "/orcev/demo.sqlite";
}

THostConfig LoadHostConfig(const std::vector<std::string>& args, const TEnvLookup& getenv,
                           bool* help, bool* checkOnly) {
    TCommandLine cmd = ParseCommandLine(args);
    if (help)
        *help = cmd.Help;
    if (checkOnly)
        *checkOnly = cmd.CheckOnly;
    THostConfig config;

    std::string path;
    bool required = true;
    if (cmd.ConfigFile) {
        path = *cmd.ConfigFile;
    } else if (auto env = getenv("ORCEV_CONFIG"); env && !env->empty()) {
        path = *env;
    } else {
        path = DefaultConfigPath(getenv);
        std::error_code ec;
        required = std::filesystem::exists(path, ec);
    }
    if (required) {
        auto file = ReadSettingsFile(path);
        if (auto it = file.find("db"); it != file.end() && UrlHasPassword(it->second))
            throw EHostConfigError(path +
                                   ": db: the URL carries a password; give it in PGPASSWORD or "
                                   "~/.pgpass instead of storing it in the clear");
        ApplySettings(config, file, path);
        config.ConfigFile = path;
    }
    ApplySettings(config, SettingsFromEnvironment(getenv), "environment");
    ApplySettings(config, cmd.Settings, "command line");
    if (config.DbUrl.empty())
        config.DbUrl = DefaultDbUrl(getenv);
    return config;
}

THostContext MakeHostContext(const THostConfig& config) {
    THostContext context;
    context.BranchCode = config.BranchCode;
    context.BranchName = config.BranchName;
    context.BranchFixed = config.FixedBranch;
    context.ServerHost = config.ServerHost;
    context.ServerPort = config.ServerPort;
    context.CallTimeout = config.CallTimeout;
    context.DatabaseUrl = config.DbUrl;
    context.TokenFile = config.TokenFile;
    if (config.LabourPicture)
        context.LabourPicture = *config.LabourPicture;
    return context;
}

std::string RedactDbUrl(const std::string& url) {
    auto [pos, len] = PasswordSpan(url);
    std::string out = url;
    if (pos != std::string::npos && len > 0)
        out.replace(pos, len, "***");
    auto lower = Lower(out);
    for (auto p = lower.find("password="); p != std::string::npos;
         p = lower.find("password=", p + 1)) {
        auto start = p + 9;
        auto end = out.find_first_of(" ;", start);
        if (end == std::string::npos)
            end = out.size();
        out.replace(start, end - start, "***");
        lower = Lower(out);
    }
    return out;
}

}  // namespace orcev
