#include "db/url.h"

namespace orcev::db {

namespace {

std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9')
                    return c - '0';
                if (c >= 'a' && c <= 'f')
                    return c - 'a' + 10;
                if (c >= 'A' && c <= 'F')
                    return c - 'A' + 10;
                return -1;
            };
            if (i + 2 >= s.size())
                throw EDbError("database URL: bad %-escape");
            int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
            if (hi < 0 || lo < 0)
                throw EDbError("database URL: bad %-escape");
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A value of a libpq connection string: quoted, with \ and ' escaped.
std::string ConnValue(const std::string& v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    out += '\'';
    return out;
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
    std::string_view rest;
    if (url.starts_with("postgresql://"))
        rest = url.substr(13);
    else if (url.starts_with("postgres://"))
        rest = url.substr(11);
    else
        throw EDbError("database URL must start with sqlite: or postgresql://");
    u.backend = Backend::Postgresql;

    std::string_view query;
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string_view authority = rest, path;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        authority = rest.substr(0, slash);
        path = rest.substr(slash + 1);
    }
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (userinfo.find(':') != std::string_view::npos)
            throw EDbError(
                "database URL must not carry a password: set PGPASSWORD or use a password file "
                "(PGPASSFILE)");
        u.user = PercentDecode(userinfo);
    }
    std::string_view hostport = authority;
    if (hostport.starts_with('[')) {
        auto close = hostport.find(']');
        if (close == std::string_view::npos)
            throw EDbError("database URL: unclosed [ in the host");
        u.host = std::string(hostport.substr(1, close - 1));
        hostport = hostport.substr(close + 1);
        if (hostport.starts_with(':'))
            u.port = std::string(hostport.substr(1));
    } else if (auto colon = hostport.rfind(':'); colon != std::string_view::npos) {
        u.host = std::string(hostport.substr(0, colon));
        u.port = std::string(hostport.substr(colon + 1));
    } else {
        u.host = std::string(hostport);
    }
    for (char c : u.port)
        if (c < '0' || c > '9')
            throw EDbError("database URL: the port must be a number");
    u.dbname = PercentDecode(path);
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view kv = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto eq = kv.find('=');
        std::string_view key = kv.substr(0, eq);
        std::string value = eq == std::string_view::npos ? "" : PercentDecode(kv.substr(eq + 1));
        if (key == "sslmode")
            u.sslmode = value;
        else if (key == "password")
            throw EDbError(
                "database URL must not carry a password: set PGPASSWORD or use a password file "
                "(PGPASSFILE)");
        else
            throw EDbError("database URL: unknown option '" + std::string(key) + "'");
    }
    return u;
}

std::string DbUrl::ConnectString() const {
    if (backend == Backend::Sqlite) {
        // The SQLite driver takes a bare file name, or db="..." for a name
        // with an equals sign; it knows no escape for a double quote.
        if (path.find('"') != std::string::npos)
            throw EDbError("SQLite file path must not contain a double quote");
        if (!create) {
            // A URI file name with mode=rw opens an existing file only.
            std::string uri = "file:";
            for (char c : path) {
                if (c == '%' || c == '?' || c == '#') {
                    static const char hex[] = "0123456789ABCDEF";
                    uri += '%';
                    uri += hex[static_cast<unsigned char>(c) >> 4];
                    uri += hex[static_cast<unsigned char>(c) & 15];
                } else {
                    uri += c;
                }
            }
            return "db=\"" + uri + "?mode=rw\"";
        }
        return path.find('=') == std::string::npos ? path : "db=\"" + path + "\"";
    }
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
    add("application_name", "orcev");
    add("connect_timeout", "10");
    std::string bounds;
    if (lock_timeout.count() > 0)
        bounds += "-c lock_timeout=" + std::to_string(lock_timeout.count());
    if (statement_timeout.count() > 0)
        bounds += (bounds.empty() ? "" : " ") + std::string("-c statement_timeout=") +
                  std::to_string(statement_timeout.count());
    add("options", bounds);
    return s;
}

std::string DbUrl::Display() const {
    if (backend == Backend::Sqlite)
        return "sqlite:" + path;
    std::string s = "postgresql://";
    if (!user.empty())
        s += user + "@";
    s += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (!port.empty())
        s += ":" + port;
    s += "/" + dbname;
    return s;
}

DbUrl DbUrl::WithDatabase(std::string name) const {
    DbUrl u = *this;
    u.dbname = std::move(name);
    return u;
}

}  // namespace orcev::db
