// Tests of the HTTP GET against a loopback server: answers, bounds and notifications.
#include "platform/net/HttpGet.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"

using namespace platform::net;
using Server = LoopbackHttpServer;

namespace {

struct Fetched {
    Result result;
    std::string body;
    std::vector<Status> statuses;
};

// Whether a test before this one in the same process downloaded (and so loaded the transfer
// library): true when the test program runs whole rather than one test at a time, as CTest does.
std::atomic<bool> downloadedBefore{false};

Fetched get(const Server& server, const std::string& path, const Limits& limits = {})
{
    downloadedBefore = true;
    Fetched f;
    f.result = httpGet("127.0.0.1", server.port(), path, limits,
                       [&](const char* d, size_t n) { f.body.append(d, n); return true; },
                       [&](Status s, const std::string&) { f.statuses.push_back(s); });
    return f;
}

}  // namespace

TEST(HttpGet, AnswersAndBoundsGiveTheirOutcomes)
{
    Server server;
    server.serve("/ok?x=1", Server::ok("hello"));
    server.serve("/empty", Server::ok(""));
    server.serve("/missing", Server::status(404, "gone away"));
    server.serve("/short", Server::shortBody("12345", 10));
    server.serve("/hop", Server::redirect("/ok?x=1"));
    server.serve("/hop-absolute", Server::redirect(server.url("/ok?x=1"), 301));
    server.serve("/loop", Server::redirect("/loop"));
    server.serve("/ftp", Server::redirect("ftp://127.0.0.1/file"));
    server.serve("/file", Server::redirect("file:///etc/passwd"));
    server.serve("/https", Server::redirect("https://127.0.0.1:" + std::to_string(server.port()) + "/ok?x=1"));
    server.serve("/big", Server::big(5000));
    server.serve("/big-unannounced", Server::big(5000, false));
    server.serve("/fits", Server::big(1000));
    server.serve("/no-status-line", Server::raw("SSH-2.0-OpenSSH_9.2\r\n"));
    server.serve("/garbled-head", Server::raw("HTTP/1.1 200 OK\r\nno colon\r\n\r\n"));
    server.serve("/hop-garbled", Server::redirect("/garbled-head"));
    server.serve("/hop-missing", Server::redirect("/missing"));
    server.serve("/hop-hop-missing", Server::redirect("/hop-missing"));
    server.serve("/hop-malformed", Server::redirect("http://[zz/x"));
    server.serve("/hop-password", Server::redirect("ftp://u:p 'w\"@127.0.0.1/file"));

    Limits small;
    small.maxBodyBytes = 1000;
    small.maxRedirects = 3;
    struct Case {
        const char* path;
        Outcome outcome;
        const char* body;  // null: not checked
        long status;
    } cases[] = {
        {"/ok?x=1", Outcome::Ok, "hello", 200},
        {"/empty", Outcome::Ok, "", 200},
        {"/missing", Outcome::HttpStatus, "", 404},
        {"/nowhere", Outcome::HttpStatus, "", 404},
        {"/short", Outcome::ShortBody, nullptr, 200},
        {"/hop", Outcome::Ok, "hello", 200},
        {"/hop-absolute", Outcome::Ok, "hello", 200},
        {"/loop", Outcome::TooManyRedirects, "", 302},
        {"/ftp", Outcome::BadRedirect, "", 302},
        {"/file", Outcome::BadRedirect, "", 302},
        {"/https", Outcome::BadRedirect, "", 302},
        {"/big", Outcome::TooLarge, "", 200},
        {"/big-unannounced", Outcome::TooLarge, nullptr, 200},
        {"/fits", Outcome::Ok, nullptr, 200},
        {"/no-status-line", Outcome::BadAnswer, "", 0},
        {"/garbled-head", Outcome::BadAnswer, "", 200},
        {"/hop-garbled", Outcome::BadAnswer, "", 200},
        {"/hop-missing", Outcome::HttpStatus, "", 404},
        {"/hop-malformed", Outcome::BadRedirect, "", 302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched f = get(server, c.path, small);
        EXPECT_EQ(f.result.outcome, c.outcome) << f.result.error;
        EXPECT_EQ(f.result.httpStatus, c.status);
        EXPECT_EQ(f.result.ok(), f.result.error.empty());
        if (c.body) {
            EXPECT_EQ(f.body, c.body);
        }
        EXPECT_EQ(f.result.bodyBytes, f.body.size());
        EXPECT_EQ(f.result.bodyStart, f.body.substr(0, kBodyStartBytes));
    }
    // After a redirect, what failed is named by the address it led to.
    EXPECT_EQ(get(server, "/hop-missing").result.error, "HTTP 404 at \"" + server.url("/missing") + "\" after 1 redirect");
    EXPECT_EQ(get(server, "/hop-hop-missing").result.error,
              "HTTP 404 at \"" + server.url("/missing") + "\" after 2 redirects");
    EXPECT_EQ(get(server, "/hop-malformed").result.error, "redirected to \"http://[zz/x\", which is no valid address");
    // Whatever a password holds, no address a reason quotes shows it.
    EXPECT_EQ(get(server, "/hop-password").result.error,
              "redirected to \"ftp://u:***@127.0.0.1/file\", which is no valid address");
    // An answer that is no HTTP answer in our words; the transfer library's detail follows.
    EXPECT_EQ(get(server, "/no-status-line").result.error.str().rfind("the server's answer is no HTTP answer (", 0), 0u);
    // A web page is labelled so and is markup; a model a server mislabels is no page.
    const std::string page = "<!DOCTYPE html><html><body>Sign in</body></html>";
    EXPECT_TRUE(isWebPage(" Text/HTML ; charset=utf-8", page) && isWebPage("application/xhtml+xml", page));
    EXPECT_TRUE(isWebPage("text/html", "\xEF\xBB\xBF \r\n<p>Sign in"));
    EXPECT_TRUE(isWebPage("text/html", "<?xml version=\"1.0\"?>\n<!-- a -->\n<!DOCTYPE HTML PUBLIC>"));
    EXPECT_TRUE(isWebPage("text/html", "<?xml version=\"1.0\"?><html xmlns=\"x\">"));
    EXPECT_FALSE(isWebPage("text/xml", page) || isWebPage("text/html-sandboxed", page) || isWebPage("", page));
    EXPECT_FALSE(isWebPage("text/html", "solid part\nfacet normal 0 0 1\n") || isWebPage("text/html", "") ||
                 isWebPage("text/html", std::string(84, '\0')) || isWebPage("text/html", "PK\3\4"));
    EXPECT_FALSE(isWebPage("text/html", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<ORDER><SECTION><ZIPFILE>"));
    EXPECT_FALSE(isWebPage("text/html", "<?xml version=\"1.0\"?><htmlish/>"));
    // A redirect loop stops at the bound: the first request and maxRedirects more.
    EXPECT_EQ(server.requests("/loop"), 4);
    EXPECT_EQ(get(server, "/fits", small).body.size(), 1000u);
    EXPECT_EQ(get(server, "/fits", small).body[999], Server::patternByte(999));
}

TEST(HttpGet, StalledServerTimesOutAndClosedPortFailsToConnect)
{
    Server server;
    // The server would stall for two minutes (it stops when the test ends): a fetch that
    // ends within one gave up by its own timeout, however slowly a loaded machine runs it.
    server.serve("/stall", Server::stall("part", 100, 120000));
    Limits limits;
    limits.stallTimeoutMs = 500;
    const auto start = std::chrono::steady_clock::now();
    const Fetched f = get(server, "/stall", limits);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(f.result.outcome, Outcome::Stalled);
    EXPECT_LT(took, std::chrono::seconds(60));

    // A body that keeps dripping never stalls; its pace and its whole time are bounded.
    server.serve("/drip", Server::drip(std::string(400, 'x'), 50));
    Limits slow;
    slow.rateGraceMs = 300;
    slow.minBytesPerSecond = 1000;
    const auto dripStart = std::chrono::steady_clock::now();
    const Fetched dripped = get(server, "/drip", slow);
    EXPECT_EQ(dripped.result.outcome, Outcome::TooSlow);
    // What came, in how long, below which pace, each in its place: the seconds with one
    // decimal, at least the grace period and at most the fetch's time.
    const std::regex tooSlow("the server sends too slowly: ([0-9]+) bytes in ([0-9]+\\.[0-9]) s, below ([0-9]+) bytes a second");
    std::smatch words;
    const std::string slowText = dripped.result.error.str();
    ASSERT_TRUE(std::regex_match(slowText, words, tooSlow)) << slowText;
    const double tookS = std::chrono::duration<double>(std::chrono::steady_clock::now() - dripStart).count();
    EXPECT_EQ(std::stoull(words[1]), dripped.result.bodyBytes) << slowText;
    EXPECT_GE(std::stod(words[2]), 0.3) << slowText;
    EXPECT_LE(std::stod(words[2]), tookS + 0.05) << slowText;
    EXPECT_EQ(words[3].str(), "1000") << slowText;
    // About 100 KB a second, long past the grace period, keeps well above the default minimum
    // of 1 KB a second: bytes weighed against milliseconds would take it for too slow.
    server.serve("/steady", Server::paced(std::string(100000, 'y'), 1000, 10));
    Limits steady;
    steady.rateGraceMs = 200;
    const Fetched paced = get(server, "/steady", steady);
    EXPECT_EQ(paced.result.outcome, Outcome::Ok) << paced.result.error;
    EXPECT_EQ(paced.body.size(), 100000u);
    Limits brief;
    brief.minBytesPerSecond = 0;
    brief.totalTimeoutMs = 500;
    const Fetched cut = get(server, "/drip", brief);
    EXPECT_EQ(cut.result.outcome, Outcome::TookTooLong);
    EXPECT_EQ(cut.result.error, "the transfer took longer than 0.5 s");

    uint16_t closedPort;
    {
        Server gone;
        closedPort = gone.port();
    }
    const Result r = httpGet("127.0.0.1", closedPort, "/", limits, [](const char*, size_t) { return true; });
    EXPECT_EQ(r.outcome, Outcome::ConnectFailed);
}

// A program that only reads local files does not pay for mapping the transfer library and the
// thirty libraries it pulls in.
TEST(HttpGet, TheTransferLibraryIsLoadedWithTheFirstDownload)
{
    if (downloadedBefore)
        GTEST_SKIP() << "an earlier test of this process downloaded; run this one in a process of its own";
    auto loaded = [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
        if (library)
            dlclose(library);
        return library != nullptr;
    };
    EXPECT_FALSE(loaded());
    Server server;
    server.serve("/ok", Server::ok("hello"));
    // Several loader threads may ask for their first download at the same moment: the library
    // is loaded and set up once, and none of them sees it half bound.
    std::vector<Fetched> fetched(4);
    std::vector<std::thread> loaders;
    for (Fetched& f : fetched)
        loaders.emplace_back([&] { f = get(server, "/ok"); });
    for (std::thread& t : loaders)
        t.join();
    for (const Fetched& f : fetched)
        EXPECT_EQ(f.body, "hello") << f.result.error;
    EXPECT_TRUE(loaded());
}

TEST(HttpGet, AddressesThatWouldChangeTheRequestAreRefused)
{
    const auto sink = [](const char*, size_t) { return true; };
    for (const char* host : {"", "a b", "user@host", "host/x", "host\r\nX: 1"})
        EXPECT_EQ(httpGet(host, 80, "/", {}, sink).outcome, Outcome::BadAddress) << host;
    EXPECT_EQ(httpGet("127.0.0.1", 80, "/a b", {}, sink).outcome, Outcome::BadAddress);
    EXPECT_EQ(httpGet("127.0.0.1", 80, "relative", {}, sink).outcome, Outcome::BadAddress);
}

TEST(HttpGet, NotificationsFollowTheTransferAndTheSinkCanStopIt)
{
    Server server;
    server.serve("/hop", Server::redirect("/ok"));
    server.serve("/ok", Server::ok("data"));
    const Fetched f = get(server, "/hop");
    ASSERT_TRUE(f.result.ok());
    const std::vector<Status> expected = {HandleCreated, ResolvingName, NameResolved, ConnectingToServer,
                                          ConnectedToServer, SendingRequest, RequestSent, ReceivingResponse,
                                          ResponseReceived, Redirect};
    ASSERT_GE(f.statuses.size(), expected.size());
    EXPECT_EQ(std::vector<Status>(f.statuses.begin(), f.statuses.begin() + expected.size()), expected);
    EXPECT_EQ(f.statuses.back(), RequestComplete);

    const Result stopped = httpGet("127.0.0.1", server.port(), "/ok", {}, [](const char*, size_t) { return false; });
    EXPECT_EQ(stopped.outcome, Outcome::SinkRefused);
    // What the user reads: the bytes had nowhere to go.
    EXPECT_EQ(stopped.error.str().rfind("cannot store the downloaded bytes", 0), 0u) << stopped.error;
}
