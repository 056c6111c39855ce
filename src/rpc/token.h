#pragma once

// The tokens that the server requires and the desk sends ("Authorization:
// Bearer <token>"), read from a file that only its owner may read.
//
// Thread-safety: free functions with no state.

#include <string>
#include <string_view>
#include <vector>

namespace orcev::rpc {

// The token in `path`: its first line, without surrounding blanks, at least
// 16 characters with no blank or control character inside. Throws
// orcev::Exception when the file cannot be read, is not a plain file owned
// by the user running this process, can be read or written by others
// (chmod 600 it), or holds no such token. The message never holds the token.
// A line "login token" of that form is read too, as its token: a user may
// keep the line the server's file holds for them.
std::string ReadTokenFile(const std::string& path);

// One token the server accepts, and whose it is: a login, or empty for the
// shared token of a file of one token.
struct TokenUser {
    std::string login;
    std::string token;
};

// The server's tokens in `path`, checked as ReadTokenFile checks its file:
// either one token on the first line (the shared form, every caller
// unnamed), or one "login token" line per user. Blank lines and lines
// starting with '#' are skipped. A login is 1 to 64 letters, digits or
// ". _ - @", and neither a login nor a token may appear twice. Throws
// orcev::Exception naming the line; the message never holds a token.
std::vector<TokenUser> ReadTokenUsers(const std::string& path);

// Whether `login` is one a token file may name (as above).
bool IsPlainLogin(std::string_view login);

}  // namespace orcev::rpc
