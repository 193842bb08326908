// Web addresses as names of models: their scheme, the path that gives their type, and how a
// message shows them.
#pragma once

#include <string>

namespace platform::address {

// The scheme of an address, lower-cased ("http" of "HTTP://host/a.stl"), or empty when the
// name has none. A drive letter ("C:/") is no scheme.
std::string schemeOf(const std::string& name);

// Where the path of an address starts (after "scheme://" and the host) and where it ends (at
// its query, its fragment or the end); for a name without a scheme, 0 and its length: a local
// file may well be named "a?b.stl".
size_t pathStart(const std::string& name);
size_t pathEnd(const std::string& name);

// The text with the password of every address in it shown as "***" ("http://user:***@host/"),
// so that no message or log line gives it away.
std::string withoutPasswords(const std::string& text);

// A model's name with the password of its address shown as "***": all of the name is the
// address, so its password may hold what ends an address in a message (a blank, a quote).
std::string withoutPassword(const std::string& name);

}  // namespace platform::address
