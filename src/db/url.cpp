#include "db/url.h"

#include <libpq-fe.h>

#include <memory>

namespace orcev::db {

namespace {

// A value of a libpq connection string: quoted, with \ and ' escaped.
std::string ConnValue(const std::string& v) {
    // The quotes keep spaces inside one value: O'Neil becomes 'O\'Neil'. Without the escapes a
    // quote in a value would end it early and the rest would read as further options.
    std::string out = "'";
    for (char c : v) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

const char* const kNoPassword =
    "database URL must not carry a password: set PGPASSWORD or use a password file (PGPASSFILE)";

// A URL as libpq reads it, with every option libpq knows. A password (of
// the user, or of the SSL key) is refused: a URL is shown in process lists,
// logs and settings files. The user part is looked at before libpq, whose
// messages may quote the URL.
DbUrl ParsePostgresUrl(std::string_view url) {
    std::string_view authority = url.substr(url.find("://") + 3);
    authority = authority.substr(0, authority.find_first_of("/?"));
    if (auto at = authority.rfind('@');
        at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos)
        throw EDbError(kNoPassword);
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
        PQconninfoParse(std::string(url).c_str(), &error), PQconninfoFree);
    if (!options) {
        std::string why = error ? error : "out of memory";
        PQfreemem(error);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw EDbError("database URL: " + why);
    }
    DbUrl u;
    u.backend = Backend::Postgresql;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const std::string_view key = o->keyword;
        std::string value = o->val;
        if (key == "password" || key == "sslpassword")
            throw EDbError(kNoPassword);
        if (key == "host")
            u.host = std::move(value);
        else if (key == "port")
            u.port = std::move(value);
        else if (key == "dbname")
            u.dbname = std::move(value);
        else if (key == "user")
            u.user = std::move(value);
        else if (key == "sslmode")
            u.sslmode = std::move(value);
        else
            u.options.emplace_back(key, std::move(value));
    }
    for (char c : u.port)
        if ((c < '0' || c > '9') && c != ',')
            throw EDbError("database URL: the port must be a number");
    return u;
}

}  // namespace

DbUrl ParseDbUrl(std::string_view url) {
    DbUrl u;
    if (url.starts_with("sqlite:")) {
        u.backend = Backend::Sqlite;
        std::string_view rest = url.substr(7);
        if (rest.starts_with("//"))
            rest.remove_prefix(2);
        if (rest.empty())
            throw EDbError("database URL: sqlite: needs a file path (sqlite:PATH)");
        u.path = std::string(rest);
        return u;
    }
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://"))
        throw EDbError("database URL must start with sqlite: or postgresql://");
    return ParsePostgresUrl(url);
}

std::string DbUrl::ConnectString() const {
    if (backend == Backend::Sqlite)
        return path;  // opened as it is, created only when `create` is on
    std::string s;
    auto add = [&](const char* key, const std::string& v) {
        if (v.empty())
            return;
        if (!s.empty())
            s += ' ';
        s += key;
        s += '=';
        s += ConnValue(v);
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    add("sslmode", sslmode);
    // The URL's other options as given; the server options ("options")
    // joined by the program's bounds, a name and a connection timeout of
    // ours unless the URL has its own.
    std::string server_options, name = "orcev", timeout = "10";
    for (const auto& [key, value] : options) {
        if (key == "options")
            server_options = value;
        else if (key == "application_name")
            name = value;
        else if (key == "connect_timeout")
            timeout = value;
        else
            add(key.c_str(), value);
    }
    auto bound = [&](const char* setting, std::chrono::milliseconds ms) {
        if (ms.count() <= 0)
            return;
        if (!server_options.empty())
            server_options += ' ';
        server_options += "-c " + std::string(setting) + "=" + std::to_string(ms.count());
    };
    bound("lock_timeout", lock_timeout);
    bound("statement_timeout", statement_timeout);
    add("options", server_options);
    add("application_name", name);
    add("connect_timeout", timeout);
    return s;
}

std::string DbUrl::Display() const {
    if (backend == Backend::Sqlite)
        return "sqlite:" + path;
    std::string s = "postgresql://";
    if (!user.empty())
        s += user + "@";
    if (host.starts_with('/')) {
        // A socket folder, percent-encoded as a URL's host may hold it.
        for (char c : host) s += c == '/' ? std::string("%2F") : std::string(1, c);
    } else {
        s += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    }
    if (!port.empty())
        s += ":" + port;
    s += "/" + dbname;
    return s;
}

// The name is used as it stands, not %-decoded. All else is copied, the timeouts included.
DbUrl DbUrl::WithDatabase(std::string name) const {
    DbUrl u = *this;
    u.dbname = std::move(name);
    return u;
}

}  // namespace orcev::db
