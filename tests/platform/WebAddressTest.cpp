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

TEST(WebAddress, EveryPasswordInATextIsShownAsStars)
{
    const struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"http://user:secret@host/a.stl", "http://user:***@host/a.stl"},
        {"\"http://u:p:q@r@host:80?x\": HTTP 404 at \"http://v:w@other/\" after 1 redirect",
         "\"http://u:***@host:80?x\": HTTP 404 at \"http://v:***@other/\" after 1 redirect"},
        {"http://user@host/a.stl", "http://user@host/a.stl"},
        {"http://user:@host/a.stl", "http://user:@host/a.stl"},
        {"http://host:80/a@b:c.stl", "http://host:80/a@b:c.stl"},
        {"a:b@c.stl and ://", "a:b@c.stl and ://"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(withoutPasswords(k.text), k.shown) << k.text;
}

// A model's name is one address: its password is hidden whatever it holds.
TEST(WebAddress, ANamesPasswordIsShownAsStarsEvenWithABlankOrAQuoteInIt)
{
    const struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"http://u:p w@host/a.stl", "http://u:***@host/a.stl"},
        {"http://u:p\"q'r\t@host:1/a.stl?x#y", "http://u:***@host:1/a.stl?x#y"},
        {"http://u@host/a b.stl", "http://u@host/a b.stl"},
        {"models/u:p w@b.stl", "models/u:p w@b.stl"},  // a local name has no password
    };
    for (const Case& k : cases)
        EXPECT_EQ(withoutPassword(k.name), k.shown) << k.name;
}
