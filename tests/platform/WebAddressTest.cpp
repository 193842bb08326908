// Web addresses as model names: the path that gives their type, and the password kept out of sight.
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

using namespace platform::address;

TEST(WebAddress, TheTypeComesFromAnAddresssPathAloneAndFromALocalNameWhole)
{
    const struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"http://host/models/part.stl?v=2", "/models/part.stl"},
        {"HTTP://host/part.stl#top", "/part.stl"},
        {"http://host/a.xml?next=/b/c.zip#x", "/a.xml"},
        {"http://127.0.0.1:8080", ""},
        {"http://host?next=/a.stl", ""},
        {"/models/a?b.stl", "/models/a?b.stl"},  // a local file may be named so
        {"C:/models/a#1.stl", "C:/models/a#1.stl"},
    };
    for (const Case& k : cases) {
        const std::string name = k.name;
        EXPECT_EQ(name.substr(pathStart(name), pathEnd(name) - pathStart(name)), k.path) << name;
    }
}

// In a message every address hides its password; a model's name is one address, so its
// password is hidden whatever it holds.
TEST(WebAddress, PasswordsAreShownAsStars)
{
    const struct Case {
        const char* text;
        const char* shown;
        bool oneName;  // withoutPassword, else withoutPasswords
    } cases[] = {
        {"http://user:secret@host/a.stl", "http://user:***@host/a.stl", false},
        {"\"http://u:p:q@r@host:80?x\": HTTP 404 at \"http://v:w@other/\" after 1 redirect",
         "\"http://u:***@host:80?x\": HTTP 404 at \"http://v:***@other/\" after 1 redirect", false},
        {"http://user@host/a.stl", "http://user@host/a.stl", false},
        {"http://user:@host/a.stl", "http://user:@host/a.stl", false},
        {"http://host:80/a@b:c.stl", "http://host:80/a@b:c.stl", false},
        {"a:b@c.stl and ://", "a:b@c.stl and ://", false},
        {"http://u:p w@host/a.stl", "http://u:***@host/a.stl", true},
        {"http://u:p\"q'r\t@host:1/a.stl?x#y", "http://u:***@host:1/a.stl?x#y", true},
        {"http://user:se\"cret31@127.0.0.1:8080/m/missing.stl", "http://user:***@127.0.0.1:8080/m/missing.stl", true},
        {"http://u:p/w@host/a.stl", "http://u:p/w@host/a.stl", true},  // a "/" ends the host: no password
        {"http://u@host/a b.stl", "http://u@host/a b.stl", true},
        {"models/u:p w@b.stl", "models/u:p w@b.stl", true},  // a local name has no password
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.oneName ? withoutPassword(k.text) : withoutPasswords(k.text), k.shown) << k.text;
}
