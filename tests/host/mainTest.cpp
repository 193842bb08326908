// The host program end to end: every shipped sample rendered into a BMP file, the errors of
// its command line, the window host showing a model under a private Xvfb server, the first
// start's settings dialog answered with synthetic clicks, and windows destroyed from outside.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Reason.h"
#include "platform/AddressSpace.h"
#include "host/ModuleLoader.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/Message.h"
#include "platform/host/X11Dialog.h"
#include "platform/host/X11Host.h"
#include "tests/support/BenchSupport.h"
#include "tests/support/DestroyingWindowManager.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PrivateFontconfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/ZipBuilder.h"
#include "viewer/control/CTavoplexCtrl.h"
#include "viewer/control/TavoplexResources.h"
#include "viewer/ui/PanelImages.h"
#include "platform/com/PropertyExchange.h"

extern char** environ;

namespace {

// However loaded the machine, a window, a program and its answers come within this. Tests wait
// for what they need and take this long only when it never comes.
constexpr int kPatienceMs = 60000;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts the program with the arguments; the per-user folder lives in dir, which also takes
// its standard output and error; a display only when one is given. -1 when it cannot start.
// With memoryKB, the program runs under that bound of address space (the shell's ulimit -v);
// `wrapper` (a program and its arguments) starts it.
pid_t startProgram(const TempDir& dir, const std::vector<std::string>& args, const std::string& display = "",
                   const std::vector<std::string>& extraEnv = {}, long memoryKB = 0,
                   const std::vector<std::string>& wrapper = {})
{
    std::vector<std::string> all;
    if (memoryKB > 0)
        all = {"/bin/sh", "-c", "ulimit -v " + std::to_string(memoryKB) + " && exec \"$0\" \"$@\""};
    all.insert(all.end(), wrapper.begin(), wrapper.end());
    all.push_back(TAVOPLEX_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.path(), "HOME=" + dir.path(), "PATH=/usr/bin:/bin"};
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The sanitizers' settings and the renderer's switches of the test run reach the program.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "LP_NUM_THREADS",
                             "MESA_SHADER_CACHE_DISABLE"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, std::string(TAVO_SOURCE_DIR).c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

ProgramRun outputsOf(const TempDir& dir, int status)
{
    return ProgramRun{status, TempDir::read(dir.file("stdout.txt")), TempDir::read(dir.file("stderr.txt"))};
}

// Runs the program to its end.
ProgramRun runProgram(const TempDir& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv = {})
{
    const pid_t pid = startProgram(dir, args, "", extraEnv);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return outputsOf(dir, -1);
    return outputsOf(dir, exitStatus(status));
}

// A program started in the background: ended by the test within a time bound, killed when the
// test leaves without that.
class RunningProgram {
public:
    explicit RunningProgram(pid_t pid) : pid_(pid) {}
    ~RunningProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit status once the program ended within limitMs; -1 while it still runs.
    int waitExit(int limitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return exitStatus(status);
            }
            if (pid_ <= 0 || std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    pid_t pid_;
};

// Polls until the condition holds or limitMs passed; its last answer.
bool waitUntil(int limitMs, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

// A per-user configuration with a stored choice, so that the program shows no first-start
// dialog.
void storeNormalDetail(const TempDir& dir)
{
    std::filesystem::create_directories(dir.path() + "/korvane/tavoplex");
    std::ofstream(dir.path() + "/korvane/tavoplex/tavoplex.cfg", std::ios::binary)
        << "[GFX]\nSTANDARD_SETTING=1\nSHADOW=1\nGEARS=1\nSHADING=2\nANTIALIASING=1\nMETALLIC=0\n";
}

int distance(std::array<uint8_t, 4> a, std::array<uint8_t, 4> b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The window's picture once it has stayed the same for a second (animations and fades over:
// the longest runs 750 ms, and a frame late by a second still finds it at its end).
platform::gl::Frame stillPicture(const XTestInput& input, Window window)
{
    platform::gl::Frame last = input.read(window);
    auto since = std::chrono::steady_clock::now();
    waitUntil(kPatienceMs, [&] {
        platform::gl::Frame now = input.read(window);
        if (now.rgba != last.rgba) {
            last = std::move(now);
            since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::seconds(1);
    });
    return last;
}

// A 240x180 window in which the loaded model, fitted, covers much of the middle row (the
// background's gradient runs from top to bottom, so a row's background is that of its left edge).
bool showsTheModel(const platform::gl::Frame& shown)
{
    int covered = 0;
    for (int px = 0; px < shown.width; ++px)
        covered += distance(shown.pixel(px, 90), shown.pixel(3, 90)) > 30 ? 1 : 0;
    return shown.width == 240 && covered > 80;
}

uint32_t le32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// RGB of a BMP pixel, y counted from the top.
std::array<int, 3> bmpPixel(const std::string& b, int x, int y)
{
    const int width = int(le32(b, 18)), height = int(le32(b, 22));
    const size_t at = 54 + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    return {uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at])};
}

int distance(std::array<int, 3> a, std::array<int, 3> b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The lines the program wrote (a sanitizer's report, in the sanitizer build, is not one of them).
int programLines(const std::string& err)
{
    int lines = 0;
    for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
        lines += err.compare(at, 10, "tavoplex: ") == 0 ? 1 : 0;
        if (err.find('\n', at) == std::string::npos)
            break;
    }
    return lines;
}

// The twelve facets of an axis-aligned cube, wound outwards, in ASCII STL.
std::string cubeFacets(double x, double y, double z, double size)
{
    const auto corner = [&](int i) {
        return std::to_string(x + size * (i & 1)) + " " + std::to_string(y + size * ((i >> 1) & 1)) + " " +
               std::to_string(z + size * ((i >> 2) & 1));
    };
    static const int kTriangles[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                          {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    std::string text;
    for (const auto& t : kTriangles)
        text += "  facet normal 0 0 0\n    outer loop\n      vertex " + corner(t[0]) + "\n      vertex " + corner(t[1]) +
                "\n      vertex " + corner(t[2]) + "\n    endloop\n  endfacet\n";
    return text;
}

}  // namespace

TEST(TavoplexProgram, EveryBodyOfAnAsciiStlIsShownAndABrokenLaterBodyFailsTheLoad)
{
    TempDir dir;
    const std::string bodies[3] = {cubeFacets(0, 0, 0, 10), cubeFacets(60, 0, 0, 10), cubeFacets(0, 60, 30, 10)};
    // One block per body, as CAD programs write them, in CRLF lines with keywords in capitals...
    std::string blocks;
    for (int i = 0; i < 3; ++i)
        blocks += "SOLID body" + std::to_string(i) + "\n" + bodies[i] + "ENDSOLID body" + std::to_string(i) + "\n\n";
    std::string crlf;
    for (char c : blocks)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // ...must show what the same triangles show in a single block.
    const std::string single = "solid all\n" + bodies[0] + bodies[1] + bodies[2] + "endsolid all\n";
    std::ofstream(dir.file("blocks.stl"), std::ios::binary) << crlf;
    std::ofstream(dir.file("single.stl"), std::ios::binary) << single;
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        const std::string model = dir.file(i == 0 ? "blocks.stl" : "single.stl");
        const ProgramRun run = runProgram(dir, {"FileName=" + model, "--output", dir.file("out.bmp"), "--size", "160x120"});
        ASSERT_EQ(run.status, 0) << run.err;
        pictures[i] = TempDir::read(dir.file("out.bmp"));
    }
    ASSERT_EQ(pictures[0].size(), 54u + 160u * 120u * 4u);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the bodies after the first are missing from the picture";
    // The picture is not just the background: the three cubes stand apart in it.
    int covered = 0;
    for (int y = 0; y < 120; y += 2)
        for (int x = 0; x < 160; x += 2)
            covered += distance(bmpPixel(pictures[0], x, y), bmpPixel(pictures[0], 0, y)) > 30 ? 1 : 0;
    EXPECT_GT(covered, 40);

    // A format error in the second block fails the load and says where.
    const std::string broken = "solid a\n" + bodies[0] + "endsolid a\nsolid b\n  facet normal 0 0 0\n    outer lop\n";
    std::ofstream(dir.file("broken.stl"), std::ios::binary) << broken;
    std::filesystem::remove(dir.file("out.bmp"));
    const ProgramRun run = runProgram(dir, {"FileName=" + dir.file("broken.stl"), "--output", dir.file("out.bmp")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("broken.stl\": ASCII STL line 89: expected 'loop' but found 'lop'\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
}

TEST(TavoplexProgram, EverySampleRendersIntoABmpWithTheModelInTheMiddle)
{
    // The gear packed again by `zip -fz`, its sizes in ZIP64 blocks, loads as the sample does.
    TempDir packed;
    std::vector<std::string> samples = {"samples/bracket.stl", "samples/shaft.stl", "samples/bracket.zip.stl",
                                        "samples/gear.zjv", "samples/assembly.xml"};
    const std::string repack = "cd '" + packed.path() + "' && unzip -q '" + TAVO_SOURCE_DIR +
                               "/samples/gear.zjv' && zip -q -fz gear64.zjv gear.zjv >/dev/null 2>&1";
    EXPECT_EQ(std::system(repack.c_str()), 0) << repack;
    samples.push_back(packed.file("gear64.zjv"));
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        TempDir dir;
        const std::string bmp = dir.file("out.bmp");
        const ProgramRun run = runProgram(dir, {"FileName=" + sample, "--output", bmp, "--size", "240x180"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bytes = TempDir::read(bmp);
        ASSERT_EQ(bytes.size(), 54u + 240u * 180u * 4u);
        EXPECT_EQ(le32(bytes, 18), 240u);
        EXPECT_EQ(le32(bytes, 22), 180u);
        // The fitted isometric view puts the model across the centre; the corner shows the
        // background gradient.
        const auto corner = bmpPixel(bytes, 3, 3);
        int differing = 0;
        for (auto [x, y] : {std::pair{120, 90}, {110, 90}, {130, 90}, {120, 80}, {120, 100}})
            differing += distance(bmpPixel(bytes, x, y), corner) > 30 ? 1 : 0;
        EXPECT_GE(differing, 3) << "the centre looks like the background";
    }
}

TEST(TavoplexProgram, WithoutBasePathTheButtonsShowTheModulesImages)
{
    // Only the line's BasePath differs: the module's images, or a folder without any.
    TempDir empty;
    struct Run {
        std::vector<std::string> extra;
        std::string bytes;
    } runs[] = {{{}, {}}, {{"BasePath=file://" + empty.path()}, {}}};
    for (Run& r : runs) {
        TempDir dir;  // a fresh settings folder each time
        const std::string bmp = dir.file("out.bmp");
        std::vector<std::string> args = {"FileName=samples/gear.zjv", "Buttons=1", "--output", bmp, "--size", "400x300"};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        const ProgramRun run = runProgram(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        r.bytes = TempDir::read(bmp);
        ASSERT_EQ(r.bytes.size(), 54u + 400u * 300u * 4u);
        if (r.extra.empty()) {
            EXPECT_TRUE(std::filesystem::exists(dir.path() + "/korvane/tavoplex/front.png"));
        }
    }
    // The button row along the bottom edge: images where the other shows plain quads.
    int differing = 0;
    for (int y = 258; y < 292; ++y)
        for (int x = 0; x < 400; ++x)
            differing += distance(bmpPixel(runs[0].bytes, x, y), bmpPixel(runs[1].bytes, x, y)) > 6 ? 1 : 0;
    EXPECT_GT(differing, 300);
}

TEST(TavoplexProgram, AStallingImageServerHoldsThePictureBackOnceAndBriefly)
{
    // Every image answers with headers and then nothing for longer than the test runs.
    LoopbackHttpServer server(150000);
    for (const char* const* image = PanelImageNames; **image; ++image)
        server.serve(std::string("/img/") + *image, LoopbackHttpServer::stall("", 100, 140000));
    TempDir dir;
    const std::string bmp = dir.file("out.bmp");
    RunningProgram program(startProgram(
        dir, {"FileName=samples/bracket.stl", "BasePath=" + server.url("/img"), "--output", bmp, "--size", "120x90"}));
    ASSERT_TRUE(program.started());
    // One stall time-out (30 s) at most, not one per image.
    EXPECT_EQ(program.waitExit(90000), 0) << TempDir::read(dir.file("stderr.txt"));
    EXPECT_TRUE(std::filesystem::exists(bmp));
    int asked = 0;
    for (const char* const* image = PanelImageNames; **image; ++image)
        asked += server.requests(std::string("/img/") + *image);
    EXPECT_EQ(asked, 1);
}

TEST(TavoplexProgram, WithoutDejaVuTheAxesLettersComeFromTheDefaultSansSerif)
{
    // The configuration knows one font only, of a family nobody asks for by name.
    PrivateFontconfig fonts;
    fonts.addFont("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "Face.ttf", true);
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        TempDir dir;
        storeNormalDetail(dir);
        std::ofstream(dir.path() + "/korvane/tavoplex/tavoplex.cfg", std::ios::app) << "[COMMON]\nDEBUG=1\n";
        const std::string bmp = dir.file("out.bmp");
        const ProgramRun run =
            runProgram(dir, {"FileName=samples/assembly.xml", "Axes=1", "Grid=0", "--output", bmp, "--size", "400x240"},
                       i == 0 ? std::vector<std::string>{} : std::vector<std::string>{"FONTCONFIG_FILE=" + fonts.configFile()});
        ASSERT_EQ(run.status, 0) << run.err;
        pictures[i] = TempDir::read(bmp);
        ASSERT_EQ(pictures[i].size(), 54u + 400u * 240u * 4u);
        const std::string log = TempDir::read(dir.path() + "/korvane/tavoplex/tavoplex.log");
        EXPECT_NE(log.find("OpenGL Locked"), std::string::npos);  // the log is written
        EXPECT_EQ(log.find("No font found"), std::string::npos) << log;
    }
    // A font was found, and it draws the letters otherwise than DejaVu Sans does.
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x)
            differing += distance(bmpPixel(pictures[0], x, y), bmpPixel(pictures[1], x, y)) > 30 ? 1 : 0;
    EXPECT_GT(differing, 5);
}

TEST(TavoplexProgram, ErrorsAreOneLineAndExitNonZero)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
        int lines = 1;  // a wrong command line adds one that points at --help
        std::vector<std::string> env = {};
    };
    TempDir dir;
    // A folder can never be read as a model: refused at once, not retried for half a minute.
    std::filesystem::create_directory(dir.file("folder.stl"));
    std::filesystem::create_directory(dir.file("folder.bmp"));
    std::filesystem::create_symlink("loop.bmp", dir.file("loop.bmp"));
    std::filesystem::create_symlink("nothere.bmp", dir.file("dangling.bmp"));
    const std::string source = TAVO_SOURCE_DIR;
    const std::string noModel = "tavoplex: cannot load the model: no model was named (FileName is empty)\n";
    const Case cases[] = {
        {{"FileName=samples/bracket.stl", "--output", dir.file("a.bmp"), "--size", "0x10"}, 2, "bad size", 2},
        {{"FileName=samples/bracket.stl", "--output", dir.file("a.bmp"), "--size", "12"}, 2, "bad size", 2},
        // The picture is BMP whatever the name says: a name that says otherwise is refused.
        {{"FileName=samples/bracket.stl", "--output", dir.file("a.png")}, 2, "a.png\": the picture is written as BMP", 2},
        {{"FileName=samples/bracket.stl", "--output", dir.file("a.bmp.png")}, 2, "must end in .bmp", 2},
        {{"FileName=samples/bracket.stl", "--output", dir.file("bmp")}, 2, "must end in .bmp", 2},
        {{"FileName=samples/none.stl", "--output", dir.file("a.bmp")}, 1, "samples/none.stl\": not found"},
        // Every reason names the file by its full path, an unknown type too.
        {{"FileName=samples/README.md", "--output", dir.file("a.bmp")}, 1,
         "\"" + source + "/samples/README.md\": unknown model type '.md'"},
        {{"FileName=" + dir.file("folder.stl"), "--output", dir.file("a.bmp")}, 1, "is a folder, not a file"},
        // No name at all is no model, not the page's folder, on a local page or a served one.
        {{"--output", dir.file("a.bmp")}, 1, noModel},
        {{"FileName=", "--output", dir.file("a.bmp")}, 1, noModel},
        {{"FileName=", "--page", "http://127.0.0.1:9/models/page.html", "--output", dir.file("a.bmp")}, 1, noModel},
        // Line ends in a name are shown escaped: the error stays one line.
        {{"FileName=samples/no\r\nne.stl", "--output", dir.file("a.bmp")}, 1, "samples/no\\r\\nne.stl\": not found"},
        // So are C1 controls (as UTF-8 or alone) and bytes that are no UTF-8; other text stays.
        {{"FileName=samples/\xc2\x9b" "2J\x9b\xff\xc3\xa9.stl", "--output", dir.file("a.bmp")}, 1,
         "samples/\\xc2\\x9b" "2J\\x9b\\xff\xc3\xa9.stl\": not found"},
        {{"FileName=ftp://127.0.0.1/a.stl", "--output", dir.file("a.bmp")}, 1, "\"ftp://\" addresses are not fetched"},
        {{"FileName=samples/bracket.stl", "--output", dir.file("no/such/folder/a.bmp")}, 1,
         "cannot write \"" + dir.file("no/such/folder/a.bmp") + "\": its folder is not there\n"},
        // The file system's own reason why the picture cannot be written.
        {{"FileName=samples/bracket.stl", "--output", dir.file("folder.bmp")}, 1, "folder.bmp\": is a folder, not a file\n"},
        {{"FileName=samples/bracket.stl", "--output", dir.file("loop.bmp")}, 1,
         "loop.bmp\": too many symbolic links (a loop)\n"},
        // The folder is there; the file the link names is not, and is not made.
        {{"FileName=samples/bracket.stl", "--output", dir.file("dangling.bmp")}, 1,
         "dangling.bmp\": is a link to \"nothere.bmp\", which is not there\n"},
        {{"FileName=samples/bracket.stl", "Start=0", "--output", dir.file("a.bmp")}, 2, "Start is 0"},
        // A number the control cannot read would leave the parameter as it was, without a word.
        {{"Start=abc", "--output", dir.file("a.bmp")}, 2, "tavoplex: Start \"abc\" is not a number\n", 2},
        {{"Grid=1.5"}, 2, "Grid \"1.5\" is not a whole number from", 2},
        {{"BorderAlpha=nan"}, 2, "BorderAlpha \"nan\" is not a number\n", 2},
        {{"BorderAlpha=1e40"}, 2, "BorderAlpha \"1e40\" is not a number from -3.4e38 to 3.4e38", 2},
        {{"Buttons=\x1b[2J"}, 2, "Buttons \"\\x1b[2J\" is not a number", 2},
        {{"Logo=abc"}, 2, "Logo \"abc\" is not a number\n", 2},
        // So would a colour: black, where the page meant another.
        {{"ColorTL=#GGGGGG"}, 2, "tavoplex: ColorTL \"#GGGGGG\" is not a colour (RRGGBB or AARRGGBB", 2},
        {{"ColorTL=red"}, 2, "ColorTL \"red\" is not a colour", 2},
        {{"ColorPanelOut=#12345"}, 2, "ColorPanelOut \"#12345\" is not a colour", 2},
        {{"ColorLabelText=#80FF00001"}, 2, "ColorLabelText \"#80FF00001\" is not a colour", 2},
        // And a name it does not have: names are exact, case included.
        {{"Filename=samples/bracket.stl", "--output", dir.file("a.bmp")}, 2,
         "tavoplex: the control has no parameter \"Filename\" (did you mean \"FileName\"?)\n", 2},
        {{"Gird=0"}, 2, "the control has no parameter \"Gird\" (did you mean \"Grid\"?)\n", 2},
        {{"bORDER=1"}, 2, "no parameter \"bORDER\" (did you mean \"Border\"?)\n", 2},
        {{"--colour"}, 2, "unknown option", 2},
        {{"FileName"}, 2, "neither an option nor Name=value", 2},
        {{"--size"}, 2, "--size needs a value", 2},
        {{"FileName=samples/bracket.stl"}, 1, "cannot open display"},  // no display, no output
        // The display's name comes from the environment, and is shown as safely as a file's.
        {{"FileName=samples/bracket.stl"}, 1, "cannot open display \"\\x1b[31m\\xc2\\x9b\"; give", 1,
         {"DISPLAY=\x1b[31m\xc2\x9b"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.empty() ? "" : k.args.back());
        const ProgramRun run = runProgram(dir, k.args, k.env);
        EXPECT_EQ(run.status, k.status) << run.err;
        // The message is the first line; a wrong command line's second points at the usage.
        EXPECT_NE(run.err.substr(0, run.err.find('\n') + 1).find(k.message), std::string::npos) << run.err;
        EXPECT_EQ(programLines(run.err), k.lines) << run.err;
        if (k.lines == 2) {
            EXPECT_NE(run.err.find("\ntavoplex: --help lists the options\n"), std::string::npos) << run.err;
        }
        for (const char* name : {"a.bmp", "a.png", "a.bmp.png", "bmp", "nothere.bmp"})
            EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
    // The name's case does not matter; every form of colour the control reads is taken.
    const ProgramRun upper = runProgram(dir, {"FileName=samples/bracket.stl", "--output", dir.file("A.BMP"), "--size", "40x30",
                                              "ColorTL=ff8000", "ColorTR=#80FF0000", "ColorBL=#85c7e9", "ColorBR=80ff00AA"});
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("A.BMP")));
    // A text STL without facets is no failure: the empty scene, as a binary one of no facet.
    std::string noFacet(84, '\0');
    for (const std::string& bytes : {noFacet, std::string("solid e\r\n\r\nENDSOLID e\r\n")}) {
        SCOPED_TRACE(bytes.size());
        std::ofstream(dir.file("empty.stl"), std::ios::binary | std::ios::trunc) << bytes;
        const ProgramRun empty = runProgram(dir, {"FileName=" + dir.file("empty.stl"), "--output", dir.file("e.bmp"), "--size", "40x30"});
        EXPECT_EQ(empty.status, 0) << empty.err;
        EXPECT_EQ(empty.err, "");
        EXPECT_TRUE(std::filesystem::exists(dir.file("e.bmp")));
        std::filesystem::remove(dir.file("e.bmp"));
    }
}

TEST(TavoplexProgram, EachKindOfFailureSaysWhatFailedAndWhere)
{
    TempDir files;
    const auto put = [&files](const std::string& name, const std::string& bytes) {
        std::ofstream(files.file(name), std::ios::binary) << bytes;
        return files.file(name);
    };
    const auto descriptor = [](const std::string& zipFile, const std::string& entry, const std::string& encoding = "") {
        return "<?xml version=\"1.0\"" + encoding + "?>\n<ORDER>\n  <SECTION>\n    <ZIPFILE>" + zipFile +
               "</ZIPFILE>\n    <CONTENTS><PART><FILENAME>" + entry + "</FILENAME></PART></CONTENTS>\n  </SECTION>\n</ORDER>\n";
    };
    LoopbackHttpServer server;
    // A stored entry whose bytes no longer match its CRC.
    std::string damaged = buildZip({{"part.zjv", "P{N{Bracket}PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\n", 0}});
    damaged[damaged.find("Bracket")] = 'b';
    std::string truncated(84 + 12 * 50, '\0');
    putLe32(truncated, 80, 2000);
    put("archive.zip", buildZip({{"other.zip", buildZip({{"part.zjv", "P{}"}})}}));
    put("nested.zip", buildZip({{"inner.zip", damaged, 0}}));
    put("folder.zip", buildZip({{"inner.zip", buildZip({{"parts/", ""}, {"parts/part.zjv", "P{}"}})}}));
    // A server's answers are tested with the transfer and the fetch; one goes end to end here,
    // asked for as a download link is: with its query, without its fragment or its user.
    server.serve("/moved.stl?v=2", LoopbackHttpServer::redirect("/gone.stl"));
    // A password holding what ends an address in a message (a quote, a blank) is hidden too.
    server.serve("/hop.stl",
                 LoopbackHttpServer::redirect("http://user:se\"cret31@" + server.url("/m/missing.stl").substr(7)));

    // The file system's own reasons (a folder without permission: a test of its own, below).
    ASSERT_EQ(::symlink("loop.stl", files.file("loop.stl").c_str()), 0);
    // A file one byte short of 4 GiB whose end holds no ZIP directory, refused before it is
    // read (sparse: no disk holds it); reading it would take more than the bound allows.
    std::filesystem::resize_file(put("zeros.zjv", ""), 0xFFFFFFFFu);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const long memoryKB = 0;  // the sanitizers reserve terabytes of address space
#else
    const long memoryKB = 3L << 20;
#endif
    // The same bytes under bzip2's method number; behind no name; a ZIP64 size that cannot be.
    const std::string part = "P{N{Bracket}PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\n";
    std::string unnamed = buildZip({{"", part, 0}});
    unnamed[unnamed.find("Bracket")] = 'b';
    std::string zip64 = withZip64Sizes(buildZip({{"part.zjv", part, 0}}));
    const size_t compressedAt = zipRecordOffsets(zip64, 0x02014b50)[0] + 46 + 8 + 4 + 8;
    putLe32(zip64, compressedAt, 0);
    putLe32(zip64, compressedAt + 4, 0x80000000u);

    struct Case {
        std::string model;
        std::string reason;  // what the one line says after the model's name
        long memoryKB = 0;
        std::vector<std::string> wrapper = {};
    };
    std::vector<Case> cases = {
        {files.file("nothere.stl"), "nothere.stl\": not found"},
        {files.file("loop.stl"), "loop.stl\": too many symbolic links (a loop)"},
        {files.file(std::string(300, 'n') + ".stl"), std::string(300, 'n') + ".stl\": the name is too long"},
        {put("lost.xml", descriptor("lost.zip", "part.zip")), "lost.zip\": not found"},
        {files.file("zeros.zjv"), "zeros.zjv\": not a ZIP archive", memoryKB},
        // The password of the address is never shown.
        {"http://user:secret@" + server.url("/moved.stl?v=2#top").substr(7),
         "\"http://user:***@127.0.0.1:" + std::to_string(server.port()) + "/moved.stl?v=2#top\": HTTP 404 at \"" +
             server.url("/gone.stl") + "\" after 1 redirect"},
        {server.url("/hop.stl"), "/hop.stl\": HTTP 404 at \"http://user:***@127.0.0.1:" + std::to_string(server.port()) +
                                     "/m/missing.stl\" after 1 redirect"},
        {put("entry.xml", descriptor("archive.zip", "part.zip")),
         "archive.zip\": no entry named 'part.zip' in the archive"},
        {put("damaged.zjv", damaged), "damaged.zjv\": damaged ZIP archive (CRC mismatch in 'part.zjv')"},
        // The damage lies in the archive inside the descriptor's archive.
        {put("nested.xml", descriptor("nested.zip", "inner.zip")),
         "nested.zip/inner.zip\": damaged ZIP archive (CRC mismatch in 'part.zjv')"},
        {put("folder.xml", descriptor("folder.zip", "inner.zip")),
         "folder.zip/inner.zip\": the archive's first entry 'parts/' is a folder, not a model"},
        {put("bzip2.zjv", withMethod(buildZip({{"part.zjv", part, 0}}), "part.zjv", 12)),
         "bzip2.zjv\": entry 'part.zjv' is compressed with method 12 (bzip2), which cannot be read (only stored and "
         "deflate can)"},
        {put("unnamed.zjv", unnamed), "unnamed.zjv\": damaged ZIP archive (CRC mismatch in entry number 1)"},
        {put("zip64.zjv", zip64),
         "zip64.zjv\": damaged ZIP archive (entry 'part.zjv': its ZIP64 extra field gives a compressed size of "
         "9223372036854775808)"},
        {put("none.zjv", std::string("PK\5\6", 4) + std::string(18, '\0')), "none.zjv\": the ZIP archive holds no entry"},
        {put("model.obj", "v 0 0 0\n"),
         "model.obj\": unknown model type '.obj' (reads .stl, .zjv, .xml and zipped models)"},
        {put("truncated.stl", truncated),
         "truncated.stl\": binary STL declares 2,000 triangles but holds 12 (reading stopped at byte 684)"},
        {put("ascii.stl", "solid a\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertx 1 0 0\n"),
         "ascii.stl\": ASCII STL line 5: expected 'vertex' but found 'vertx'"},
        // Text behind a UTF-8 byte-order mark is read as text, its lines counted as an editor does.
        {put("bom.stl", "\xEF\xBB\xBFsolid a\nfacet normal 0 0 1\n outer lop\n"),
         "bom.stl\": ASCII STL line 3: expected 'loop' but found 'lop'"},
        {put("words.zjv", buildZip({{"part.txt", "\n\nhello world\n"}})),
         "words.zjv\": ZJV line 3: expected a part block 'P{' but found 'hello'"},
        {put("broken.xml", "<?xml version=\"1.0\"?>\n<ORDER>\n  <SECTION>\n    <ZIPFILE a=>x.zip</ZIPFILE>\n"),
         "broken.xml\": XML line 4: Missing quotes in attributes!"},
        {put("empty.stl", ""), "empty.stl\": empty file"},
        // XML that breaks off before the entry's name: the descriptor is at fault, not the archive.
        {put("cut.xml", "<?xml version=\"1.0\"?>\n<ORDER>\n  <SECTION>\n    <ZIPFILE>archive.zip</ZIPFLE>\n"),
         "cut.xml\": XML line 4: End token != start token!"},
        // What a reason quotes cannot break its line or steer the terminal.
        {files.file("gone\nhere.stl"), "gone\\nhere.stl\": not found"},
        {put("escape.stl", "solid a\nfacet normal 0 0 1\n \x1b[31mouter loop\n"),
         "escape.stl\": ASCII STL line 3: expected 'outer loop' but found '\\x1b[31mouter'"},
        // A descriptor's archive: no descriptor; a name from the root as it stands; a name read in
        // the encoding the descriptor declares.
        {put("self.xml", descriptor("self.xml", "a.zip")),
         "self.xml\": names a descriptor, not an archive (ORDER/SECTION/ZIPFILE is 'self.xml')"},
        {put("rooted.xml", descriptor(files.file("gone.zip"), "a.zip")), "\"" + files.file("gone.zip") + "\": not found"},
        {put("koi.xml", descriptor("Z\xfcrich.zip", "a.zip", " encoding=\"KOI8-Q\"")),
         "koi.xml\": declares the encoding 'KOI8-Q', which the viewer cannot read"},
        {put("ascii.xml", descriptor("Z\xfcrich.zip", "a.zip", " encoding='US-ASCII'")),
         "ascii.xml\": holds the name 'Z\\xfcrich.zip', which is no US-ASCII text (the encoding it declares)"},
    };
    // All run at once: the server's refusal is retried for half a minute before the load fails.
    // Each keeps a debug log, which tells the reason once however often the load was retried.
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<RunningProgram>> programs;
    for (const Case& k : cases) {
        dirs.push_back(std::make_unique<TempDir>());
        const TempDir& dir = *dirs.back();
        std::filesystem::create_directories(dir.path() + "/korvane/tavoplex");
        std::ofstream(dir.path() + "/korvane/tavoplex/tavoplex.cfg") << "[COMMON]\nDEBUG=1\n";
        programs.push_back(std::make_unique<RunningProgram>(
            startProgram(dir, {"FileName=" + k.model, "--output", dir.file("a.bmp"), "--size", "60x40"}, "", {}, k.memoryKB,
                         k.wrapper)));
    }
    size_t logged = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].model);
        const int status = programs[i]->waitExit(120000);
        const std::string err = TempDir::read(dirs[i]->file("stderr.txt"));
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(err.rfind("tavoplex: cannot load the model: \"", 0), 0u) << err;
        EXPECT_NE(err.find(cases[i].reason + "\n"), std::string::npos) << err;
        EXPECT_EQ(programLines(err), 1) << err;
        EXPECT_FALSE(std::filesystem::exists(dirs[i]->file("a.bmp")));
        const std::string log = TempDir::read(dirs[i]->path() + "/korvane/tavoplex/tavoplex.log");
        EXPECT_EQ((err + log).find("secret"), std::string::npos) << log;  // an address's password
        EXPECT_EQ((err + log).find("cret31"), std::string::npos) << log;
        // Every failed load logs the reason that standard error gives, once: one the control
        // ran, and one the program ends before it runs (a missing file, an unknown type).
        const size_t told = log.find("    Loading failed: ");
        logged += log.find("Initializing loader.") == std::string::npos ? 0 : 1;
        ASSERT_NE(told, std::string::npos) << log;
        EXPECT_EQ(log.substr(told + 20, log.find('\n', told) - told - 19), err.substr(err.find('"'))) << log;
        EXPECT_EQ(log.find("Loading failed: ", told + 20), std::string::npos) << log;
    }
    EXPECT_GE(logged, cases.size() - 6);
}

// Permissions do not stop root: its overriding capabilities are dropped for the run (by setpriv),
// and the test says it is skipped where that cannot be done.
TEST(TavoplexProgram, AModelInAFolderWithoutPermissionSaysSo)
{
    const bool root = ::geteuid() == 0;
    const std::vector<std::string> unprivileged = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
    if (root && ::access(unprivileged[0].c_str(), X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: permissions would not stop the program";
    TempDir files, dir;
    std::filesystem::create_directory(files.file("locked"));
    std::ofstream(files.file("locked/a.stl")) << "solid a\nendsolid a\n";
    std::filesystem::permissions(files.file("locked"), std::filesystem::perms::owner_write);
    struct Unlock {  // else the temporary folder could not be removed
        std::string folder;
        ~Unlock() { std::filesystem::permissions(folder, std::filesystem::perms::owner_all); }
    } unlock{files.file("locked")};
    RunningProgram program(startProgram(dir, {"FileName=" + files.file("locked/a.stl"), "--output", dir.file("a.bmp"),
                                              "--size", "60x40"},
                                        "", {}, 0, root ? unprivileged : std::vector<std::string>{}));
    const ProgramRun run = outputsOf(dir, program.waitExit(kPatienceMs));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "tavoplex: cannot load the model: \"" + files.file("locked/a.stl") + "\": permission denied\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.bmp")));
}

namespace {

// The words of a README row that stand for a value: NAME, FILE, N, X and the like.
int placeholders(std::string_view value)
{
    int count = 0;
    for (size_t at = 0; at < value.size();) {
        size_t end = at;
        while (end < value.size() && std::isalnum(static_cast<unsigned char>(value[end])))
            ++end;
        if (end == at) {
            ++at;
            continue;
        }
        const std::string_view word = value.substr(at, end - at);
        count += std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        at = end;
    }
    return count;
}

// Around the one text another holds, in a format made by holding() below.
constexpr char kHeldStarts = '\x01';
constexpr char kHeldEnds = '\x02';

// Whether a README row tells a format of Reasons.def, both ways: the format's own words stand
// in the row as they are, and each %N stands there as one value, so that a row's placeholder
// stands only where the format takes a value. A value is a word: a placeholder such as NAME or
// N, or an example such as 404 or entry 'X'; it holds one placeholder at most and no double
// quote, which a format writes itself. A "..." in the row stands for anything the user reads
// there: a value, or words the row leaves out (the rest of the text, a parenthesis), but never
// the start of a text another holds.
bool tells(std::string_view row, std::string_view format)
{
    if (row.rfind("...", 0) == 0) {
        for (size_t skip = 0; skip <= format.size() && (skip == 0 || format[skip - 1] != kHeldStarts); ++skip)
            if ((skip == 0 || format[skip - 1] != '%') && tells(row.substr(3), format.substr(skip)))
                return true;
        return false;
    }
    if (!format.empty() && (format[0] == kHeldStarts || format[0] == kHeldEnds))
        return tells(row, format.substr(1));
    if (format.empty())
        return row.empty();
    if (format.size() > 1 && format[0] == '%' && std::isdigit(static_cast<unsigned char>(format[1]))) {
        for (size_t length = 1; length <= row.size(); ++length) {
            const std::string_view value = row.substr(0, length);
            if (value.find("...") != std::string_view::npos || value.find('"') != std::string_view::npos ||
                placeholders(value) > 1)
                break;
            const bool word =
                std::any_of(value.begin(), value.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
            if (word && tells(row.substr(length), format.substr(2)))
                return true;
        }
        return false;
    }
    return !row.empty() && row[0] == format[0] && tells(row.substr(1), format.substr(1));
}

// The format with its value `n` replaced by another format, marked: what the user reads where
// a text that joins others (a row of "") holds this one, or this one holds it.
std::string holding(std::string_view format, char n, std::string_view inner)
{
    std::string text(format);
    const size_t at = text.find(std::string("%") + n);
    return at == std::string::npos ? std::string() : text.replace(at, 2, kHeldStarts + std::string(inner) + kHeldEnds);
}

}  // namespace

// README.md's tables and the table of reasons say the same: every reason the program can give
// has a row (the `quoted` pieces of the first cells under "When something goes wrong"), every
// row is one of them, and each row tells its entry's words and values (as they stand, or within
// a text that joins others).
TEST(TavoplexProgram, EveryTextItCanGiveHasAReadmeRowAndEveryRowIsOneOfThem)
{
    std::ifstream readme(TAVO_SOURCE_DIR "/README.md");
    std::set<std::string> rows;
    bool inSection = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("#", 0) == 0)
            inSection = line.rfind("### When something goes wrong", 0) == 0;
        bool quoted = false;
        std::string piece;
        // The first cell ends at the first '|' outside a quoted piece.
        for (size_t i = 1; inSection && line.rfind("|", 0) == 0 && i < line.size() && (quoted || line[i] != '|'); ++i) {
            if (line[i] == '`' && quoted)
                rows.insert(piece.rfind("tavoplex: ", 0) == 0 ? piece.substr(10) : piece);
            if (line[i] == '`')
                piece.clear(), quoted = !quoted;
            else
                piece += line[i];
        }
    }
    EXPECT_GE(rows.size(), 50u);
    std::set<std::string> told;
    for (const platform::ReasonEntry& entry : platform::reasonTable()) {
        if (entry.row == nullptr || *entry.row == '\0')
            continue;
        told.insert(entry.row);
        EXPECT_TRUE(rows.count(entry.row) != 0)
            << entry.name << ": \"" << entry.row << "\" is no row of README.md's tables under \"When something goes wrong\"";
        bool toldRight = tells(entry.row, entry.format);
        for (const platform::ReasonEntry& joining : platform::reasonTable())
            for (char n = '0'; n <= '9' && !toldRight && joining.row != nullptr && *joining.row == '\0'; ++n)
                toldRight = tells(entry.row, holding(joining.format, n, entry.format)) ||
                            tells(entry.row, holding(entry.format, n, joining.format));
        EXPECT_TRUE(toldRight) << entry.name << ": README.md's row \"" << entry.row << "\" does not tell its format \""
                               << entry.format << "\"";
    }
    for (const std::string& row : rows)
        EXPECT_TRUE(told.count(row) != 0) << "README.md: \"" << row << "\" is the row of no reason in platform/Reasons.def";
}

// The transfer library is loaded with the first download. Where it cannot be, the load fails
// at once saying what the loader found, and is not asked for again for half a minute.
TEST(TavoplexProgram, WithoutItsTransferLibraryAnHttpModelFailsAtOnceSayingWhy)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("lib"));
    // Found before the system's library, and no library at all.
    std::ofstream(dir.file("lib/libcurl.so.4")) << std::string(100, '#') << "\n";
    std::filesystem::create_directories(dir.path() + "/korvane/tavoplex");
    std::ofstream(dir.path() + "/korvane/tavoplex/tavoplex.cfg") << "[COMMON]\nDEBUG=1\n";
    LoopbackHttpServer server;
    const ProgramRun run = runProgram(dir, {"FileName=" + server.url("/model.stl"), "--output", dir.file("a.bmp"), "--size", "60x40"},
                                      {"LD_LIBRARY_PATH=" + dir.file("lib")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("/model.stl\": the transfer library cannot be loaded (" + dir.file("lib/libcurl.so.4") + ": "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(programLines(run.err), 1) << run.err;
    const std::string log = TempDir::read(dir.path() + "/korvane/tavoplex/tavoplex.log");
    size_t tries = 0;
    for (size_t at = log.find("Start HTTP stream."); at != std::string::npos; at = log.find("Start HTTP stream.", at + 1))
        ++tries;
    EXPECT_EQ(tries, 1u) << log;
}

TEST(TavoplexProgram, AnOutputThatIsNoRegularFileIsRefusedAndLeftAsItIs)
{
    TempDir dir;
    std::vector<std::string> outputs = {dir.file("pipe.bmp")};
    ASSERT_EQ(::mkfifo(outputs[0].c_str(), 0666), 0);
    // A device of our own (the suite runs as root; mknod may still be refused) and links to
    // the scratch ones: never the machine's /dev/null, which a broken writer would replace.
    std::string device = outputs[0];
    if (::mknod(dir.file("null.bmp").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        device = dir.file("null.bmp");
        outputs.push_back(device);
    }
    ASSERT_EQ(::symlink(device.c_str(), dir.file("to-device.bmp").c_str()), 0);
    outputs.push_back(dir.file("to-device.bmp"));
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        const auto before = std::filesystem::symlink_status(output).type();
        const ProgramRun run = runProgram(dir, {"FileName=samples/bracket.stl", "--output", output, "--size", "40x30"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write \"" + output + "\": not a regular file\n"), std::string::npos) << run.err;
        ASSERT_EQ(std::filesystem::symlink_status(output).type(), before);
    }
}

TEST(TavoplexProgram, APictureOverTheFileSizeLimitCannotBeWrittenAndTheOldOneStays)
{
    TempDir dir;
    const std::string output = dir.file("p.bmp");
    { std::ofstream(output) << "the older picture"; }
    // Started under ulimit -f with SIGXFSZ at its default action (an action this process may
    // have changed would pass to the program); both are put back at once. The limit leaves
    // room for what a sanitizer's start writes (ThreadSanitizer's fails under 64 KB); the
    // picture is twice as large.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit limit{512 * 1024, before.rlim_max};
    const auto previous = ::signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const pid_t pid = startProgram(dir, {"FileName=samples/bracket.stl", "--output", output, "--size", "500x500"});
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous);
    int status = 0;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const ProgramRun run = outputsOf(dir, exitStatus(status));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write \"" + output + "\": larger than the file-size limit\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(TempDir::read(output), "the older picture");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().rfind(".p.bmp", 0), 0u) << e.path();
}

TEST(TavoplexProgram, EndedWhileWritingItsPictureItLeavesTheOldOneAndNoTemporary)
{
    TempDir dir;
    const std::string folder = dir.file("pictures");
    std::filesystem::create_directory(folder);
    const std::string output = folder + "/p.bmp";
    { std::ofstream(output) << "the older picture"; }
    // A large picture keeps its temporary in the folder long enough (the bytes are synced before
    // the rename) for the test to see it and end the program then; a program that finished
    // first is run again.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        RunningProgram program(startProgram(dir, {"FileName=samples/bracket.stl", "--output", output, "--size", "4000x3000"}));
        ASSERT_TRUE(program.started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = -1;
        while (!caught && status == -1 && std::chrono::steady_clock::now() < deadline) {
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().filename() != "p.bmp") {
                    caught = true;
                    break;
                }
            if (caught)
                ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
            else
                status = program.waitExit(0);
        }
        if (!caught)
            continue;
        EXPECT_EQ(program.waitExit(30000), 128 + SIGTERM);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"p.bmp"});
        // Ended before the rename (nearly always) or just after it: never a part of the picture.
        const std::string kept = TempDir::read(output);
        EXPECT_TRUE(kept == "the older picture" || kept.size() == 54u + 4000u * 3000u * 4u) << kept.size();
    }
    EXPECT_TRUE(caught) << "the program never was seen writing its picture";
}

TEST(TavoplexProgram, SmallModelsThatAskForMuchRenderWithinMemoryAndTime)
{
    // A few bytes a part or a thread once cost 150 KB a part, a time growing with the square of
    // the part count, or minutes a frame.
    std::string tinyParts, emptyParts, threads = "P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}THRL{";
    for (int i = 0; i < 100000; ++i)
        tinyParts += "P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\n";
    for (int i = 0; i < 350000; ++i)
        emptyParts += "P{}";
    // Threads of a thousand units and a radius of a thousandth: as many helix vertices as one
    // thread may have, each.
    for (int i = 0; i < 20000; ++i)
        threads += "1 0 0 0 0 0 1000 0.001 ";
    threads += "}}\nS{M{0 1 0 0 0 1 0 0 0 1 0 0 0}ME{0 1 0 0 0 1 0 0 0 1 0 0 0}}\n";
    const struct {
        const char* name;
        const std::string& text;
    } cases[] = {{"tiny-parts.zjv", tinyParts}, {"empty-parts.zjv", emptyParts}, {"threads.zjv", threads}};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const long memoryKB = 0;  // the sanitizers reserve terabytes of address space
    const int limitMs = 240000;
#else
    const long memoryKB = 3L << 20;
    const int limitMs = 60000;
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        storeNormalDetail(dir);
        const std::string model = dir.file(c.name), bmp = dir.file("out.bmp");
        std::ofstream(model, std::ios::binary) << buildZip({{"model.txt", c.text}});
        RunningProgram program(startProgram(dir, {"FileName=" + model, "--output", bmp, "--size", "120x90"}, "", {}, memoryKB));
        ASSERT_TRUE(program.started());
        const int status = program.waitExit(limitMs);
        const ProgramRun run = outputsOf(dir, status);
        EXPECT_EQ(status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(bmp));
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A shipped model still loads under a tighter bound, of which the renderer and the threads
    // take most before the model's records ask: those then reserve a smaller range.
    TempDir dir;
    storeNormalDetail(dir);
    const std::string bmp = dir.file("out.bmp");
    RunningProgram program(
        startProgram(dir, {"FileName=samples/gear.zjv", "--output", bmp, "--size", "120x90"}, "", {}, 2L << 20));
    ASSERT_TRUE(program.started());
    const int status = program.waitExit(limitMs);
    EXPECT_EQ(status, 0) << outputsOf(dir, status).err;
    EXPECT_TRUE(std::filesystem::exists(bmp));
#endif
}

namespace {

// One run of the program on a model text (zipped as a .zjv), with what it took of the machine.
struct MeasuredRun {
    int status = -1;  // -1: still running when its time was up (then killed)
    double cpuSeconds = 0;
    long peakKB = 0;
    std::string err;
};

MeasuredRun runMeasured(const std::string& text, long memoryKB, int limitMs)
{
    TempDir dir;
    storeNormalDetail(dir);
    const std::string model = dir.file("model.zjv");
    std::ofstream(model, std::ios::binary) << buildZip({{"model.txt", text}});
    const pid_t pid =
        startProgram(dir, {"FileName=" + model, "--output", dir.file("out.bmp"), "--size", "120x90"}, "", {}, memoryKB);
    MeasuredRun run;
    if (pid <= 0)
        return run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int status = 0;
        struct rusage usage {};
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            run.status = exitStatus(status);
            run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            run.peakKB = usage.ru_maxrss;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.err = TempDir::read(dir.file("stderr.txt"));
    return run;
}

std::string repeated(const std::string& piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// One part holding many threads (each three turns per radius over its length), placed once.
std::string threadsModel(size_t count)
{
    return "P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}THRL{" + repeated("1 0 0 0 0 0 1 0.5 ", count) +
           "}}\nS{M{0 1 0 0 0 1 0 0 0 1 0 0 0}ME{0 1 0 0 0 1 0 0 0 1 0 0 0}}\n";
}

}  // namespace

TEST(TavoplexProgram, ModelsOfManySmallThingsCostInProportionToTheirCount)
{
    // A few bytes of text make a part or a thread. Such models once took time growing with the
    // square of the count, 2 KB for a part that holds nothing, or a signal when memory ran out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const long memoryKB = 0;  // the sanitizers reserve terabytes of address space
    const int limitMs = 300000;
    const size_t triangles[2] = {2500, 10000}, threads[2] = {25000, 200000}, empties = 30000;
#else
    const long memoryKB = 3L << 20;
    const int limitMs = 90000;
    const size_t triangles[2] = {10000, 40000}, threads[2] = {250000, 2000000}, empties = 300000;
#endif
    // What starting, drawing and ending take, to be taken off the runs below.
    const MeasuredRun base = runMeasured("P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\n", memoryKB, limitMs);
    ASSERT_EQ(base.status, 0) << base.err;

    struct Row {
        const char* what;
        std::string (*model)(size_t);
        const size_t* sizes;
    };
    const Row rows[] = {
        {"one-triangle parts", [](size_t n) { return repeated("P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\n", n); }, triangles},
        {"threads of one part", threadsModel, threads},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const MeasuredRun small = runMeasured(row.model(row.sizes[0]), memoryKB, limitMs);
        const MeasuredRun large = runMeasured(row.model(row.sizes[1]), memoryKB, limitMs);
        EXPECT_EQ(small.status, 0) << small.err;
        EXPECT_EQ(large.status, 0) << large.err;  // -1: not ended in its time
        if (small.status != 0 || large.status != 0)
            continue;
        // Each of the larger model's things costs at most 2.5 times what one of the smaller's
        // does (a tenth of a second at least, so that small figures are not compared).
        const double perSmall = std::max(small.cpuSeconds - base.cpuSeconds, 0.1) / double(row.sizes[0]);
        const double perLarge = (large.cpuSeconds - base.cpuSeconds) / double(row.sizes[1]);
        EXPECT_LT(perLarge, 2.5 * perSmall) << small.cpuSeconds << " s and " << large.cpuSeconds << " s, "
                                            << base.cpuSeconds << " s of them not the model's";
    }

    const MeasuredRun empty = runMeasured(repeated("P{}", empties), memoryKB, limitMs);
    EXPECT_EQ(empty.status, 0) << empty.err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Well under a kilobyte each, display list included, until a part holds something.
    EXPECT_LT(double(empty.peakKB - base.peakKB) * 1024.0 / double(empties), 1024.0) << empty.peakKB << " KB";

    const std::string triangle = "P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\n";
    // Each placement draws the part once more, and the renderer once queued what it was given
    // far ahead of its threads: 2.5 KB a placement, 2 GB for a million.
    const size_t placements = 300000;
    const MeasuredRun placed = runMeasured(
        triangle + "S{M{0 1 0 0 0 1 0 0 0 1 0 0 0}" + repeated("ME{}", placements) + "}\n", memoryKB, limitMs);
    EXPECT_EQ(placed.status, 0) << placed.err;
    EXPECT_LT(double(placed.peakKB - base.peakKB) * 1024.0 / double(placements), 1536.0) << placed.peakKB << " KB";

    // A few bytes make a part or a placement: a small file could ask for more than memory
    // holds. Over either limit it is refused, counted before anything is built: once, the
    // million parts were built first, taking 17 s and 3 GB.
    const struct {
        const char* limit;
        std::string text;
    } overs[] = {
        {"1,000,000 parts", repeated(triangle, CTavoplexCtrl::kDefaultPartLimit + 1)},
        {"1,000,000 placements", triangle + "S{M{0 1 0 0 0 1 0 0 0 1 0 0 0}" +
                                     repeated("ME{}", CTavoplexCtrl::kDefaultPlacementLimit + 1) + "}\n"},
    };
    for (const auto& o : overs) {
        const MeasuredRun over = runMeasured(o.text, memoryKB, limitMs);
        EXPECT_EQ(over.status, 1) << over.err;
        EXPECT_NE(over.err.find(std::string("model.zjv\": the model holds more than ") + o.limit + "\n"),
                  std::string::npos) << over.err;
        EXPECT_EQ(programLines(over.err), 1) << over.err;
        EXPECT_LT(over.peakKB, 1L << 20) << o.limit;
        EXPECT_LT(over.cpuSeconds, base.cpuSeconds + 5.0) << o.limit;
    }
#endif  // a million parts take the sanitizers most of a minute; the loader's tests lower the limit
}

TEST(TavoplexProgram, UnderAMemoryLimitARunDrawsOrSaysAtOnceThatItCannot)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#else
    // Under limits up to 1.4 GB the renderer once aborted, crashed or waited for ever for a
    // thread it could not start, and a model of a million triangles was refused under 4 GB.
    TempDir dir;
    storeNormalDetail(dir);
    const std::string triangle = dir.file("triangle.zjv"), grid = dir.file("grid.stl"), bmp = dir.file("out.bmp");
    std::ofstream(triangle, std::ios::binary) << buildZip({{"model.txt", "P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\n"}});
    {
        // A binary STL: a header, the count, and per triangle a normal, three corners and 2 bytes.
        constexpr uint32_t kTriangles = 1000000, kColumns = 1000;
        std::string stl(80, ' ');
        stl.append(reinterpret_cast<const char*>(&kTriangles), 4);
        for (uint32_t i = 0; i < kTriangles; ++i) {
            const float x = float(i / 2 % kColumns), y = float(i / 2 / kColumns), u = float(i % 2);
            const float r[12] = {0, 0, 1, x + u, y, 0, x + 1, y + u, 0, x, y + 1, 0};
            stl.append(reinterpret_cast<const char*>(r), sizeof r).append(2, '\0');
        }
        std::ofstream(grid, std::ios::binary) << stl;
    }
    // Models whose own memory eats into the renderer's room near their threshold, where the
    // renderer once ended the run by a signal mid-frame: 900,000 placements of one triangle,
    // and a part of 968 triangles (a torus of 44 x 11 quadrilaterals, its edges drawn as lines)
    // placed 2,000 times, as an assembly's repeated fasteners.
    const std::string placements = dir.file("placements.zjv"), fasteners = dir.file("fasteners.zjv");
    std::ofstream(placements, std::ios::binary)
        << buildZip({{"model.txt", "P{PL{0 0 0 1 0 0 0 1 0}FL3{0 1 2}}\nS{M{0 1 0 0 0 1 0 0 0 1 0 0 0}" +
                                       repeated("ME{}", 900000) + "}\n"}});
    {
        constexpr int kAround = 44, kAcross = 11;
        std::string text = "P{PL{";
        for (int i = 0; i < kAround; ++i)
            for (int j = 0; j < kAcross; ++j) {
                const double u = 2 * M_PI * i / kAround, v = 2 * M_PI * j / kAcross, r = 10 + 3 * std::cos(v);
                text += std::to_string(r * std::cos(u)) + " " + std::to_string(r * std::sin(u)) + " " +
                        std::to_string(3 * std::sin(v)) + " ";
            }
        text += "}FL3{";
        for (int i = 0; i < kAround; ++i)
            for (int j = 0; j < kAcross; ++j) {
                const int a = i * kAcross + j, b = (i + 1) % kAround * kAcross + j,
                          c = (i + 1) % kAround * kAcross + (j + 1) % kAcross, d = i * kAcross + (j + 1) % kAcross;
                for (int corner : {a, b, c, a, c, d})
                    text += std::to_string(corner) + " ";
            }
        text += "}}\nS{";
        for (int k = 0; k < 2000; ++k)
            text += "M{0 1 0 0 0 1 0 0 0 1 " + std::to_string(30 * (k % 45)) + " " + std::to_string(30 * (k / 45)) +
                    " 0}ME{}";
        std::ofstream(fasteners, std::ios::binary) << buildZip({{"model.txt", text + "}\n"}});
    }
    // The least figure a line names, and a run that draws, under each limit (in KiB, as ulimit
    // counts).
    std::vector<std::string> shortfalls;
    auto runKB = [&](long memoryKB, const std::string& model, const std::vector<std::string>& env, long dataKB) {
        std::filesystem::remove(bmp);
        // The data-segment limit through a shell of its own, under the limit of address space.
        const std::vector<std::string> wrapper =
            dataKB > 0 ? std::vector<std::string>{"/bin/sh", "-c", "ulimit -d " + std::to_string(dataKB) +
                                                                       " && exec \"$0\" \"$@\""}
                       : std::vector<std::string>{};
        const auto start = std::chrono::steady_clock::now();
        RunningProgram program(startProgram(dir, {"FileName=" + model, "--output", bmp, "--size", "120x90"}, "", env,
                                            memoryKB, wrapper));
        const int status = program.started() ? program.waitExit(kPatienceMs) : -1;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return std::make_pair(outputsOf(dir, status), seconds);
    };
    auto run = [&](long memoryMB, const std::string& model, const std::vector<std::string>& env, long dataMB) {
        return runKB(memoryMB << 10, model, env, dataMB << 10);
    };
    // The command a line names, "ulimit -v K" or "ulimit -d K", as the user would type it.
    auto commandOf = [](const std::string& line) {
        const size_t at = line.rfind("(ulimit -");
        return at == std::string::npos ? std::string() : line.substr(at + 1, line.find(')', at) - at - 1);
    };
    const struct {
        long memoryMB;  // ulimit -v, none for 0
        const std::string& model;
        bool draws;        // else a line saying why not may do
        const char* says;  // what that line says, when it must come
        std::vector<std::string> env = {};
        long dataMB = 0;   // ulimit -d, none for 0
        double withinSeconds = 0;  // a drawing run takes no longer than this
    } rows[] = {// Too little even for the module's libraries to be mapped: the limit is still the reason,
                // with the figure of a run whose libraries are in.
                {150, triangle, false, "the address-space limit of 150 MB (ulimit -v 153600) is too small"},
                {256, triangle, false, "the address-space limit of 256 MB (ulimit -v 262144) is too small"},
                {400, triangle, false, "the address-space limit of 400 MB (ulimit -v 409600) is too small"},
                {600, triangle, true, nullptr},
                // A context check that waited for threads the renderer never made took 30 s here.
                {1024, triangle, true, nullptr, {}, 0, 10.0}, {2000, grid, true, nullptr},
                {600, placements, false, nullptr}, {450, fasteners, false, nullptr},
                // The pools' reserved and unused ranges once took the renderer's room here.
                {560, fasteners, true, nullptr}, {800, fasteners, true, nullptr},
                // The unthreaded renderer's caches once ended the run by a signal here.
                {400, triangle, false, "the address-space limit of 400 MB (ulimit -v 409600) is too small",
                 {"GALLIUM_DRIVER=softpipe"}},
                // The user's own arenas are counted, not overridden: each thread may take one.
                {1024, triangle, true, nullptr, {"MALLOC_ARENA_MAX=8"}},
                {800, triangle, false, "the address-space limit of 800 MB (ulimit -v 819200) is too small", {"MALLOC_ARENA_MAX=64"}},
                {800, triangle, false, "the address-space limit of 800 MB (ulimit -v 819200) is too small",
                 {"GLIBC_TUNABLES=glibc.malloc.arena_max=64"}},
                // The data-segment limit counts what is writable: the pools' ranges once counted
                // in full, and runs up to 2 GB ended in a signal or never ended.
                {0, triangle, false, "the data-segment limit of 100 MB (ulimit -d 102400) is too small", {}, 100},
                {0, triangle, true, nullptr, {}, 320}, {0, triangle, true, nullptr, {}, 1024, 10.0},
                {0, triangle, true, nullptr, {}, 6000},
                // The user's renderer threads count there in full, their stacks writable.
                {0, triangle, false, "the data-segment limit of 320 MB (ulimit -d 327680) is too small", {"LP_NUM_THREADS=32"}, 320}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.memoryMB) + " MB, data " + std::to_string(row.dataMB) + " MB" +
                     (row.env.empty() ? "" : ", " + row.env[0]));
        const auto [out, seconds] = run(row.memoryMB, row.model, row.env, row.dataMB);
        if (row.says) {
            EXPECT_NE(out.err.find(row.says), std::string::npos) << out.err;
            const std::string command = commandOf(out.err);
            if (row.env.empty() && row.dataMB == 0)
                shortfalls.push_back(command);
            // The line's own command, typed as printed, draws.
            const std::string kind = row.dataMB > 0 ? "ulimit -d " : "ulimit -v ";
            ASSERT_EQ(command.rfind(kind, 0), 0u) << out.err;
            const long kb = std::atol(command.c_str() + kind.size());
            EXPECT_EQ(kb % 1024, 0) << command;  // the figure the line gives in MB
            EXPECT_NE(out.err.find("needs at least " + std::to_string(kb / 1024) + " MB (" + command + ")"),
                      std::string::npos)
                << out.err;
            const auto [typed, typedSeconds] =
                row.dataMB > 0 ? runKB(row.memoryMB << 10, row.model, row.env, kb) : runKB(kb, row.model, row.env, 0);
            EXPECT_EQ(typed.status, 0) << command << ": " << typed.err;
        }
        if (row.draws || out.status == 0) {
            EXPECT_EQ(out.status, 0) << out.err;
            EXPECT_TRUE(std::filesystem::exists(bmp));
            if (row.withinSeconds > 0) {
                EXPECT_LT(seconds, row.withinSeconds);
            }
        } else {
            EXPECT_EQ(out.status, 1) << out.err;  // -1: still running, above 128: a signal
            EXPECT_EQ(programLines(out.err), 1) << out.err;
            // Said for want of memory, never as a picture that could not be written.
            const bool known = out.err.find(": not enough memory to draw it\n") != std::string::npos ||
                               out.err.find(": not enough memory to load it\n") != std::string::npos ||
                               out.err.find(") is too small: drawing a model needs at least") != std::string::npos ||
                               out.err.find("cannot create an OpenGL context") != std::string::npos;
            EXPECT_TRUE(known) << out.err;
        }
    }
    // Whether the module's libraries were mapped or not, the line names one figure.
    ASSERT_EQ(shortfalls.size(), 3u);
    EXPECT_EQ(shortfalls[0], shortfalls[1]);
    EXPECT_EQ(shortfalls[0], shortfalls[2]);
    EXPECT_GT(std::atol(shortfalls[1].c_str() + 10), 400L << 10);
    // A limit of no whole MB stands as typed beside its MB, which rounds it down.
    const std::string typedV = runKB(200000, triangle, {}, 0).first.err;
    EXPECT_NE(typedV.find("the address-space limit of 195 MB (ulimit -v 200000) is too small: drawing a model needs at "
                          "least " + std::to_string(std::atol(shortfalls[0].c_str() + 10) / 1024) + " MB (" +
                          shortfalls[0] + ")\n"),
              std::string::npos)
        << typedV;
    const std::string typedD = runKB(0, triangle, {}, 102500).first.err;
    EXPECT_NE(typedD.find("the data-segment limit of 100 MB (ulimit -d 102500) is too small"), std::string::npos) << typedD;

    // A window run at the data-segment line's own command shows the model: its window and
    // image, made after the program named the figure, once had the control ask 1 MB more.
    XvfbServer x;
    if (!x.available())
        return;
    const std::string command = commandOf(run(0, triangle, {}, 100).first.err);
    ASSERT_EQ(command.rfind("ulimit -d ", 0), 0u) << command;
    storeNormalDetail(dir);
    RunningProgram window(startProgram(dir, {"FileName=" + triangle, "--size", "240x180"}, x.display(), {}, 0,
                                       {"/bin/sh", "-c", command + " && exec \"$0\" \"$@\""}));
    ASSERT_TRUE(window.started());
    XTestInput input(x.display());
    ASSERT_TRUE(input.ok());
    ASSERT_NE(input.findWindow("Tavoplex", 30000), 0u);
    input.moveTo(120, 90);
    input.key(XK_q, true);
    input.key(XK_q, false);
    input.flush();
    EXPECT_EQ(window.waitExit(30000), 0) << command << ": " << TempDir::read(dir.file("stderr.txt"));
    EXPECT_EQ(TempDir::read(dir.file("stderr.txt")), "");
#endif
}

TEST(TavoplexProgram, RendererThreadsThatCannotStartEndTheRunWithOneLineSayingSo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers start threads of their own and reserve terabytes of address space";
#else
    // Under a task limit (TasksMax, pids.max, ulimit -u) the renderer could not start its drawing
    // threads: a frame then waited for them for ever, and under a memory limit the run waited
    // 20 s for them and said nothing of why. Each run draws, or ends with the line that says why;
    // where the renderer's threads start and later ones do not, a model whose parts back their
    // memory ahead on a thread once failed to load.
    XvfbServer x;
    TempDir dir;
    storeNormalDetail(dir);
    const std::string model = dir.file("torus.stl"), bmp = dir.file("out.bmp");
    ASSERT_TRUE(benchsupport::writeBinaryStl(
        model, 2 * 100 * 100, [](auto&& add) { benchsupport::torusTriangles(100, 100, add); }));
    constexpr auto kBound = std::chrono::seconds(90);
    int refused = 0;
    for (const bool window : {false, true}) {
        if (window && !x.available()) {
            std::cerr << "Xvfb is not available: the window's runs are left out\n";
            continue;
        }
        for (const long memoryKB : {0L, 4000000L}) {
            for (const int failAfter : {0, 2, 4, 8, 16}) {
                if (window && failAfter > 8)
                    continue;  // a window that draws waits to be closed
                SCOPED_TRACE(std::string(window ? "window" : "--output") + ", FAIL_AFTER=" + std::to_string(failAfter) +
                             (memoryKB > 0 ? ", ulimit -v " + std::to_string(memoryKB) : ""));
                std::filesystem::remove(bmp);
                std::vector<std::string> args = {"FileName=" + model, "--size", "120x90"};
                if (!window)
                    args.insert(args.end(), {"--output", bmp});
                const auto start = std::chrono::steady_clock::now();
                RunningProgram program(startProgram(dir, args, window ? x.display() : "",
                                                    {"LD_PRELOAD=" FAILING_THREADS, "FAIL_AFTER=" + std::to_string(failAfter)},
                                                    memoryKB));
                ASSERT_TRUE(program.started());
                int status = -1;
                if (window) {
                    // A window that draws stays until it is closed, as a user closes it; one that
                    // cannot ends by itself at once.
                    status = program.waitExit(20000);
                    XTestInput input(x.display());
                    if (status == -1 && input.ok() && input.findWindow("Tavoplex", kPatienceMs) != 0) {
                        input.moveTo(60, 45);
                        input.key(XK_q, true);
                        input.key(XK_q, false);
                        input.flush();
                    }
                }
                if (status == -1)
                    status = program.waitExit(int(std::chrono::milliseconds(kBound).count()));
                EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
                const ProgramRun run = outputsOf(dir, status);
                if (run.status == 0) {
                    EXPECT_TRUE(window || std::filesystem::exists(bmp));
                    continue;
                }
                ++refused;
                EXPECT_EQ(run.status, 1) << run.err;  // -1: still running, above 128: a signal
                EXPECT_EQ(run.err,
                          "tavoplex: cannot create an OpenGL context: the renderer could not start its drawing threads\n");
            }
        }
    }
    // Where the renderer starts threads at all, none to be had stops it.
    if (platform::sys::rendererThreads() > 0) {
        EXPECT_GE(refused, x.available() ? 4 : 2);
    }
#endif
}

namespace {

// The heaps the allocator has once four new threads hold memory at the same time: more than one
// unless the arenas were cut to one (as a plan under a limit of address space does).
int heapsOfFourThreads()
{
    std::atomic<int> holding{0};
    std::atomic<bool> done{false};
    std::array<std::atomic<void*>, 4> blocks{};  // seen from outside: the calls stay
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            blocks[i] = std::malloc(1000);
            ++holding;
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::free(blocks[i].exchange(nullptr));
        });
    while (holding < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    done = true;
    for (std::thread& t : threads)
        t.join();
    int heaps = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++heaps;
    std::free(text);
    return heaps;
}

}  // namespace

// A program that only loads the module, under a limit of address space, finds its environment
// and its allocator as they were: once the module's start set LP_NUM_THREADS and cut the arenas
// for the whole process. The plan is the program's to apply, and it keeps a user's own count.
TEST(TavoplexProgram, LoadingTheModuleUnderALimitChangesNothingInTheProgram)
{
    if (const char* module = std::getenv("TAVOPLEX_MODULE_PROBE")) {
        // The probe, run in a process of its own under the limit: what it finds goes to stdout.
        auto lpThreads = [] {
            const char* value = std::getenv("LP_NUM_THREADS");
            return std::string(value != nullptr ? value : "unset");
        };
        const std::string before = lpThreads();
        void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
        std::cout << "loaded " << (handle != nullptr) << "\nthreads " << before << " " << lpThreads() << "\nheaps "
                  << heapsOfFourThreads() << "\n";
        // An embedder's control, made through the module's class factory and placed in a host
        // that creates its window: the renderer starts, and the process is as it was.
        ModuleLoader loader;
        platform::ReasonText error;
        std::vector<platform::com::PropertyInfo> properties;
        ModuleLoader::ControlPtr control =
            loader.load(module, error) ? loader.createControl(properties, error) : ModuleLoader::ControlPtr();
        platform::host::HeadlessHost host(0, 0);
        if (control) {
            control->SetClientSite(&host);
            control->WindowMessage(platform::host::Message::create());
        }
        std::cout << "control " << (control != nullptr) << " " << error.str() << "\nthreads with a control "
                  << lpThreads() << "\nheaps with a control " << heapsOfFourThreads() << "\n";
        platform::sys::fitToAddressSpace();
        std::cout << "planned " << lpThreads() << std::endl;
        _exit(0);
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#else
    const std::string module =
        (std::filesystem::path(TAVOPLEX_PROGRAM).parent_path().parent_path() / "module" / "libtavoplex.so").string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const char* given : {static_cast<const char*>(nullptr), "3"}) {
        SCOPED_TRACE(given != nullptr ? given : "LP_NUM_THREADS unset");
        TempDir dir;
        std::vector<std::string> all = {"/bin/sh", "-c", "ulimit -v 2097152 && exec \"$0\" \"$@\"", self,
                                        "--gtest_filter=TavoplexProgram.LoadingTheModuleUnderALimitChangesNothingInTheProgram"};
        std::vector<std::string> env = {"TAVOPLEX_MODULE_PROBE=" + module, "PATH=/usr/bin:/bin"};
        if (given != nullptr)
            env.push_back(std::string("LP_NUM_THREADS=") + given);
        std::vector<char*> argv, envp;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        RunningProgram probe(pid);
        EXPECT_EQ(probe.waitExit(kPatienceMs), 0);
        const std::string out = TempDir::read(dir.file("out.txt"));
        const std::string kept = given != nullptr ? given : "unset";
        EXPECT_NE(out.find("loaded 1\n"), std::string::npos) << out;
        EXPECT_NE(out.find("threads " + kept + " " + kept + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("heaps 1\n"), std::string::npos) << out;  // no mallopt
        EXPECT_NE(out.find("control 1 \n"), std::string::npos) << out;
        EXPECT_NE(out.find("threads with a control " + kept + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("heaps with a control 1\n"), std::string::npos) << out;
        // The program's own plan: a count for the renderer, the user's where given.
        if (given != nullptr) {
            EXPECT_NE(out.find("planned 3\n"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("planned unset\n"), std::string::npos) << out;
        }
    }
#endif
}

TEST(TavoplexProgram, WindowHostDrawsTheModelAndQuitsCleanly)
{
    XvfbServer x;
    if (!x.available())
        GTEST_SKIP() << "Xvfb is not available";
    TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // A part of more faces than one thread compiles has its lists finished behind the window's
    // timer frames; the window is also closed the moment such a load ends, its compile running.
    const std::string torus = dir.file("torus.stl");
    ASSERT_TRUE(benchsupport::writeBinaryStl(
        torus, 2 * 200 * 180, [](auto&& add) { benchsupport::torusTriangles(200, 180, add); }));
    const struct {
        std::string model;
        bool closeAtLoad;
    } cases[] = {{"samples/bracket.stl", false}, {torus, false}, {torus, true}};
    // The server starts over when its last client goes, refusing connections meanwhile: one
    // stays connected throughout.
    platform::ReasonText error;
    const auto keeper = platform::host::X11Host::open(x.display().c_str(), 16, 16, "Keeper", error);
    ASSERT_TRUE(keeper) << error;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.model + (k.closeAtLoad ? ", closed at once" : ""));
        auto host = platform::host::X11Host::open(x.display().c_str(), 240, 180, "TavoplexProgramTest", error);
        ASSERT_TRUE(host) << error;
        host->setPageAddress("file://" + std::string(TAVO_SOURCE_DIR) + "/index.html");
        host->setDialogAnswer([](platform::host::Dialog& d) {
            d.click(211);
            return d.click(platform::host::DialogOk);
        });
        CTavoplexCtrl control;
        control.AttachHost(host.get());
        platform::com::PropertyBag bag = {{"FileName", k.model}, {"Start", "1"}};
        platform::com::PropertyExchange exchange(platform::com::PropertyExchange::Mode::Load, bag);
        control.DoPropExchange(exchange);
        auto target = [&control](const platform::host::Message& m) { return control.WindowProc(m); };
        target(platform::host::Message::create());
        target(platform::host::Message::size(240, 180));
        ASSERT_TRUE(control.Loading);
        // Runs until the load, the isometric move and the scene's fade-in are over and drawn.
        auto untilSettled = [&](const platform::host::Message& m) {
            const long result = target(m);
            if (m.kind == platform::host::MessageKind::Timer && !control.Loading &&
                (k.closeAtLoad || control.Animations.IsEmpty()))
                host->requestClose();
            return result;
        };
        EXPECT_EQ(host->run(untilSettled, kPatienceMs), 0) << "the model did not settle";
        EXPECT_FALSE(control.Loading);
        EXPECT_FALSE(control.LoadFailed);
        if (k.closeAtLoad) {
            target(platform::host::Message::destroy());
            continue;  // the control goes with whatever still compiles
        }
        EXPECT_EQ(control.PendingPartLists, nullptr);
        const platform::gl::Frame shown = host->readWindow();
        ASSERT_EQ(shown.width, 240);
        const auto corner = shown.pixel(3, 3);
        const auto centre = shown.pixel(120, 90);
        EXPECT_GT(distance(corner, centre), 30);
        host->requestClose();
        EXPECT_EQ(host->run(target, kPatienceMs), 0);
        target(platform::host::Message::destroy());
    }
    unsetenv("XDG_CONFIG_HOME");
}

TEST(TavoplexProgram, AModuleThatCannotBeLoadedIsAOneLineErrorBeforeAnythingRuns)
{
    TempDir dir;
    const std::vector<std::string> render = {"FileName=samples/bracket.stl", "--output", dir.file("a.bmp")};
    struct Case {
        std::string module;
        const char* message;
    };
    const Case cases[] = {
        {dir.file("missing.so"), "cannot load the module"},
        // A shared library that is no module: its entry points are missing.
        {"libz.so.1", "entry point"},
        // An exception's text is shown escaped, as every other quoted text is.
        {THROWING_MODULE, "tavoplex: an unforeseen error stopped the program: factory\\nbroke \\x1b[31m\\xff\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.module);
        std::vector<std::string> args = render;
        args.insert(args.end(), {"--module", k.module});
        const ProgramRun run = runProgram(dir, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(k.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("a.bmp")));
    }
}

TEST(TavoplexProgram, PointerInTheWindowRotatesTheModelAndShiftDoubleClickCallsThePage)
{
    XvfbServer x;
    if (!x.available())
        GTEST_SKIP() << "Xvfb is not available";
    TempDir dir;
    storeNormalDetail(dir);
    RunningProgram program(startProgram(dir, {"FileName=samples/gear.zjv", "--size", "240x180"}, x.display()));
    ASSERT_TRUE(program.started());
    XTestInput input(x.display());
    ASSERT_TRUE(input.ok());
    const Window window = input.findWindow("Tavoplex", kPatienceMs);
    ASSERT_NE(window, 0u) << TempDir::read(dir.file("stderr.txt"));

    ASSERT_TRUE(waitUntil(kPatienceMs, [&] { return showsTheModel(input.read(window)); }))
        << "the model never appeared";
    const platform::gl::Frame before = stillPicture(input, window);
    // A point well inside the gear's drawing, above its bore.
    int onPart = -1;
    for (int px = 120; px < 200 && onPart < 0; ++px) {
        bool solid = true;
        for (int d = -3; d <= 3; ++d)
            solid = solid && distance(before.pixel(px + d, 60), before.pixel(3, 60)) > 30;
        if (solid)
            onPart = px;
    }
    ASSERT_GE(onPart, 0);

    // Shift with a double click on the part: the page's function prints its call.
    input.moveTo(onPart, 60);
    input.key(XK_Shift_L, true);
    for (int i = 0; i < 2; ++i) {
        input.button(1, true);
        input.button(1, false);
    }
    input.key(XK_Shift_L, false);
    input.flush();
    const std::string call = "TavoPlex_DoubleClickPart(\"Gear\", \"gear 20T\")\n";
    EXPECT_TRUE(waitUntil(kPatienceMs, [&] { return !TempDir::read(dir.file("stdout.txt")).empty(); }));
    EXPECT_EQ(TempDir::read(dir.file("stdout.txt")), call);

    // A left drag of 100 pixels across the window turns the model.
    input.moveTo(70, 90);
    input.button(1, true);
    for (int step = 1; step <= 10; ++step)
        input.moveTo(70 + 10 * step, 90);
    input.button(1, false);
    input.flush();
    // More than a tool tip's box could account for.
    int changed = 0, points = 0;
    EXPECT_TRUE(waitUntil(kPatienceMs, [&] {
        const platform::gl::Frame after = input.read(window);
        changed = points = 0;
        for (int y = 10; y < 180 && after.width == 240; y += 5)
            for (int px = 10; px < 240; px += 5, ++points)
                changed += distance(after.pixel(px, y), before.pixel(px, y)) > 30 ? 1 : 0;
        return points > 0 && changed > points / 10;
    })) << changed << " of " << points;

    // q closes the window and the program ends cleanly.
    input.key(XK_q, true);
    input.key(XK_q, false);
    input.flush();
    EXPECT_EQ(program.waitExit(kPatienceMs), 0) << TempDir::read(dir.file("stderr.txt"));
}

TEST(TavoplexProgram, WindowHostEndsAtOnceForAModelItCannotReadAndFailsOnCloseForALaterFailure)
{
    XvfbServer x;
    if (!x.available())
        GTEST_SKIP() << "Xvfb is not available";
    TempDir files;
    std::ofstream(files.file("model.obj"), std::ios::binary) << "v 0 0 0\n";
    std::ofstream(files.file("broken.stl"), std::ios::binary) << "solid a\nfacet normal 0 0 1\n outer lop\n";

    // A missing file or a type the control does not read: the one-line error and exit 1 at
    // once, not the loading screen's half minute of retries.
    struct Case {
        std::string model;
        const char* reason;
    };
    const Case cases[] = {
        {files.file("nothere.stl"), "nothere.stl\": not found\n"},
        {files.file("model.obj"), "model.obj\": unknown model type '.obj'"},
        {"", "tavoplex: cannot load the model: no model was named (FileName is empty)\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.model);
        TempDir dir;
        storeNormalDetail(dir);
        const auto start = std::chrono::steady_clock::now();
        RunningProgram program(startProgram(dir, {"FileName=" + k.model, "--size", "240x180"}, x.display()));
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.waitExit(30000), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        const std::string err = TempDir::read(dir.file("stderr.txt"));
        EXPECT_EQ(err.rfind("tavoplex: cannot load the model: ", 0), 0u) << err;
        EXPECT_NE(err.find(k.reason), std::string::npos) << err;
        EXPECT_EQ(programLines(err), 1) << err;
    }

    // A failure the program cannot tell up front is told when it happens; the window stays
    // until it is closed, and the program then ends with 1.
    TempDir dir;
    storeNormalDetail(dir);
    // The name is read against the page's folder, which --page names.
    RunningProgram program(startProgram(
        dir, {"FileName=broken.stl", "--page", files.path() + "/page.html", "--size", "240x180"}, x.display()));
    ASSERT_TRUE(program.started());
    const std::string reason = files.file("broken.stl") + "\": ASCII STL line 3: expected 'loop' but found 'lop'\n";
    EXPECT_TRUE(waitUntil(30000, [&] { return TempDir::read(dir.file("stderr.txt")).find(reason) != std::string::npos; }))
        << TempDir::read(dir.file("stderr.txt"));
    EXPECT_EQ(program.waitExit(0), -1) << "the window did not stay";
    XTestInput input(x.display());
    ASSERT_TRUE(input.ok());
    const Window window = input.findWindow("Tavoplex", 30000);
    ASSERT_NE(window, 0u);
    input.moveTo(120, 90);
    input.key(XK_q, true);
    input.key(XK_q, false);
    input.flush();
    EXPECT_EQ(program.waitExit(30000), 1);
    const std::string err = TempDir::read(dir.file("stderr.txt"));
    EXPECT_EQ(programLines(err), 1) << err;
}

TEST(TavoplexProgram, FirstStartShowsTheSettingsDialogWhoseChoiceIsSavedAndWhichEndsIfDestroyed)
{
    XvfbServer x;
    if (!x.available())
        GTEST_SKIP() << "Xvfb is not available";
    // Also keeps the server from starting over between the two programs.
    XTestInput input(x.display());
    ASSERT_TRUE(input.ok());
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "the dialog destroyed from outside" : "low detail chosen");
        TempDir dir;
        RunningProgram program(startProgram(dir, {"FileName=samples/gear.zjv", "--size", "240x180"}, x.display()));
        ASSERT_TRUE(program.started());
        const platform::host::Dialog quick = LoadDialogResource(IDD_QUICK_SETTINGS);
        const Window dialog = input.findWindow(quick.caption, kPatienceMs);
        ASSERT_NE(dialog, 0u) << "the settings dialog did not show: " << TempDir::read(dir.file("stderr.txt"));
        const std::string cfg = dir.path() + "/korvane/tavoplex/tavoplex.cfg";
        if (destroyed) {
            // As xdotool windowclose does: the dialog is gone, with no word to its owner. The
            // load goes on as after a dialog closed without a choice: the model shows and
            // nothing chosen is saved.
            XDestroyWindow(input.display(), dialog);
            input.flush();
            const Window window = input.findWindow("Tavoplex", kPatienceMs);
            ASSERT_NE(window, 0u);
            ASSERT_TRUE(waitUntil(kPatienceMs, [&] { return showsTheModel(input.read(window)); }))
                << "the model never appeared";
            EXPECT_EQ((std::filesystem::exists(cfg) ? TempDir::read(cfg) : "").find("STANDARD_SETTING"),
                      std::string::npos);
        } else {
            using platform::host::X11Dialog;
            // The title's colours and the link's blue underline are drawn (once the dialog has drawn).
            const auto title = X11Dialog::pixelRect(*quick.find(IDC_TITLE));
            const auto link = X11Dialog::pixelRect(*quick.find(IDC_LINK));
            EXPECT_TRUE(waitUntil(kPatienceMs, [&] {
                const platform::gl::Frame shown = input.read(dialog);
                const auto p = shown.width > title.x + 2 ? shown.pixel(title.x + 2, title.y + title.height / 2)
                                                         : std::array<uint8_t, 4>{};
                return p[0] == 0x9A && p[1] == 0xB5 && p[2] == 0xCA &&
                       longestRun(shown, link.x, link.y, link.width, link.height, 0x0000FF) >= 40;
            }));

            const auto [dx, dy] = input.origin(dialog);
            for (int id : {IDC_RADIO_LOW, IDOK}) {
                const auto r = X11Dialog::pixelRect(*quick.find(id));
                input.click(dx + r.x + 4, dy + r.y + r.height / 2);
            }
            // The choice is saved when OK ends the dialog.
            std::string saved;
            waitUntil(kPatienceMs, [&] {
                saved = std::filesystem::exists(cfg) ? TempDir::read(cfg) : "";
                return saved.find("METALLIC=") != std::string::npos;
            });
            for (const char* line :
                 {"STANDARD_SETTING=2\n", "SHADOW=0\n", "GEARS=0\n", "SHADING=1\n", "ANTIALIASING=0\n", "METALLIC=0\n"})
                EXPECT_NE(saved.find(line), std::string::npos) << line << " missing in:\n" << saved;
        }

        // Then q in the control's window ends the program cleanly, once the dialog is gone and
        // with it its hold on the keyboard (it may go after the choice is saved).
        ASSERT_TRUE(input.waitGone(quick.caption, kPatienceMs));
        const Window window = input.findWindow("Tavoplex", kPatienceMs);
        ASSERT_NE(window, 0u);
        input.moveTo(120, 90);
        input.key(XK_q, true);
        input.key(XK_q, false);
        input.flush();
        EXPECT_EQ(program.waitExit(kPatienceMs), 0) << TempDir::read(dir.file("stderr.txt"));
    }
}

TEST(TavoplexProgram, AWindowDestroyedBeforeItShowsEndsTheProgramAsAClosedWindowDoes)
{
    XvfbServer x;
    if (!x.available())
        GTEST_SKIP() << "Xvfb is not available";
    DestroyingWindowManager manager(x.display());
    ASSERT_TRUE(manager.ok());
    TempDir dir;  // a first start: the settings dialog would come as well
    const auto start = std::chrono::steady_clock::now();
    RunningProgram program(startProgram(dir, {"FileName=samples/bracket.stl", "--size", "240x180"}, x.display()));
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.waitExit(kPatienceMs), 0) << TempDir::read(dir.file("stderr.txt"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(manager.destroyed(), 1);
    EXPECT_EQ(programLines(TempDir::read(dir.file("stderr.txt"))), 0);
}
