#pragma once

// The shared token that the server requires and the desk sends
// ("Authorization: Bearer <token>"), read from a file that only its owner
// may read.
//
// Thread-safety: a free function with no state.

#include <string>

namespace orcev::rpc {

// The token in `path`: its first line, without surrounding blanks, at least
// 16 characters with no blank or control character inside. Throws
// orcev::Exception when the file cannot be read, is not a plain file owned
// by the user running this process, can be read or written by others
// (chmod 600 it), or holds no such token. The message never holds the token.
std::string ReadTokenFile(const std::string& path);

}  // namespace orcev::rpc
