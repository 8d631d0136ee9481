// Pipes and devices as input or output on the native build: a pipe is read to its end, a device or
// a pipe as output is written directly (nothing there can be lost), and no temporary file appears.
//
// The standard streams are reached through links in the run's directory ("in" -> /dev/stdin), the way
// a caller that cannot pass a path starting with '/' (the Windows build's convention) would.
#include "../support/NaiveReplace.h"
#include "Process.h"
#include "Runner.h"
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum class Kind {
    file,     // a regular file
    fifo,     // a named pipe in the run's directory
    stdio,    // a link to /dev/stdin or /dev/stdout, that stream being a pipe
    device,   // a null character device in the run's directory
};

struct Case
{
    const char* name;
    Kind input;
    Kind output;
};

const Case kCases[] = {
    {"InputNamedPipe", Kind::fifo, Kind::file},
    {"InputStandardInputPipe", Kind::stdio, Kind::file},
    {"InputNullDevice", Kind::device, Kind::file},
    {"OutputNamedPipe", Kind::file, Kind::fifo},
    {"OutputStandardOutputPipe", Kind::file, Kind::stdio},
    {"OutputNullDevice", Kind::file, Kind::device},
    {"StandardInputToStandardOutput", Kind::stdio, Kind::stdio},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// More than a pipe holds, with matches across every chunk border.
std::string Text()
{
    std::string s;
    while (s.size() < 1024 * 1024 + 3)
        s += "the quick brown fox jumps over the lazy dog\n";
    return s;
}

// Writes bytes to a descriptor, or reads one to its end, on a thread of its own.
class Pump
{
public:
    ~Pump()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void Feed(std::function<int()> open, std::string bytes)
    {
        m_thread = std::thread([open, bytes] {
            const int fd = open();
            for (size_t done = 0; fd >= 0 && done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            if (fd >= 0)
                close(fd);
        });
    }
    void Drain(std::function<int()> open)
    {
        m_thread = std::thread([this, open] {
            const int fd = open();
            char buf[65536];
            ssize_t n;
            while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
                m_got.append(buf, static_cast<size_t>(n));
            if (fd >= 0)
                close(fd);
        });
    }
    const std::string& Got()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_got;
    }

private:
    std::thread m_thread;
    std::string m_got;
};

bool MakeNullDevice(const std::string& path)
{
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

mode_t TypeOf(const std::string& path)
{
    struct stat st
    {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class SpecialFile : public testing::TestWithParam<Case>
{};

TEST_P(SpecialFile, IsStreamedWithoutATemporaryFile)
{
    const Case& c = GetParam();
    std::signal(SIGPIPE, SIG_IGN);   // a run that stops reading must not end the test
    e2e::TempDir dir;
    const std::string text = Text();
    const std::string in = dir / "in", out = dir / "out";
    int childIn[2] = {-1, -1}, childOut[2] = {-1, -1};
    Pump feeder, drainer;

    switch (c.input) {
    case Kind::file: e2e::WriteFile(in, text); break;
    case Kind::fifo:
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        feeder.Feed([in] { return open(in.c_str(), O_WRONLY | O_CLOEXEC); }, text);
        break;
    case Kind::stdio:
        fs::create_symlink("/dev/stdin", in);
        ASSERT_EQ(pipe2(childIn, O_CLOEXEC), 0);
        feeder.Feed([fd = childIn[1]] { return fd; }, text);
        break;
    case Kind::device:
        if (!MakeNullDevice(in))
            GTEST_SKIP() << "cannot make a device node here (needs root)";
        break;
    }
    switch (c.output) {
    case Kind::file: e2e::WriteFile(out, "earlier output"); break;
    case Kind::fifo:
        ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
        drainer.Drain([out] { return open(out.c_str(), O_RDONLY | O_CLOEXEC); });
        break;
    case Kind::stdio:
        fs::create_symlink("/dev/stdout", out);
        ASSERT_EQ(pipe2(childOut, O_CLOEXEC), 0);
        drainer.Drain([fd = childOut[0]] { return fd; });
        break;
    case Kind::device:
        if (!MakeNullDevice(out))
            GTEST_SKIP() << "cannot make a device node here (needs root)";
        break;
    }
    const mode_t inType = TypeOf(in), outType = TypeOf(out);

    const pid_t pid = e2e::Start(dir.Path(), {"-s", "-i", "in", "-f", "fox", "-r", "wolf", "-l", "run.log", "out"},
                                 {.stdinFd = childIn[0], .stdoutFd = childOut[1]});
    for (int fd : {childIn[0], childOut[1]})
        if (fd >= 0)
            close(fd);
    const e2e::RunResult r = e2e::Wait(pid, 60);
    // Whatever happened, no pump may wait for a run that has ended.
    if (c.input == Kind::fifo)
        close(open(in.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (c.output == Kind::fifo)
        close(open(out.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));

    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    const std::string sent = c.input == Kind::device ? "" : text;
    uint64_t count = 0;
    const std::string want = NaiveReplace(sent, "fox", "wolf", &count);
    if (c.output == Kind::file) {
        EXPECT_TRUE(e2e::ReadFile(out) == want) << "the output differs";
    } else if (c.output != Kind::device) {
        EXPECT_TRUE(drainer.Got() == want) << "the output differs (" << drainer.Got().size() << " bytes)";
    }
    const std::string log = e2e::ReadFile(dir / "run.log");
    EXPECT_NE(log.find("\r\nReplace count =" + std::to_string(count) + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(TypeOf(in), inType);
    EXPECT_EQ(TypeOf(out), outType);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".strindle-"), std::string::npos)
            << entry.path() << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialFile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}   // namespace

namespace {

// Another process's descriptor names (/proc/PID/fd/N, PID here the test's own, not the run's): as
// input, read as cat reads them, a pipe or a deleted file alike; as output or log, a pipe is written,
// while a regular file behind one is refused (status 2), since reopening it would bypass its
// directory's permissions. No file named like the descriptor's object ("pipe:[...]") is ever made.
TEST(OthersDescriptor, ReadLikeCatWrittenOnlyWhereNothingIsBypassed)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "abc");
    const std::string self = "/proc/" + std::to_string(getpid()) + "/fd/";

    // A pipe as output, and as log.
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "log" : "output");
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        std::vector<std::string> args{"-s", "-i", "in.txt", "-f", "b", "-r", "B"};
        if (log)
            args.insert(args.end(), {"-l", self + std::to_string(p[1]), "out.txt"});
        else
            args.push_back(self + std::to_string(p[1]));
        const auto r = e2e::Run(dir.Path(), args, {.captureStderr = true});
        close(p[1]);
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<size_t>(n));
        close(p[0]);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        if (log)
            EXPECT_NE(got.find("Replace count =1"), std::string::npos) << got;
        else
            EXPECT_EQ(got, "aBc");
        fs::remove(dir / "out.txt");
    }

    // A pipe and a deleted file as input.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "abc", 3), 3);
    close(p[1]);
    const std::string deleted = dir / "gone.txt";
    e2e::WriteFile(deleted, "bbb");
    const int gone = open(deleted.c_str(), O_RDONLY);
    ASSERT_GE(gone, 0);
    fs::remove(deleted);
    for (const auto& [fd, want] : {std::pair<int, std::string>{p[0], "aBc"}, {gone, "BBB"}}) {
        const auto r = e2e::Run(dir.Path(), {"-s", "-i", self + std::to_string(fd), "-f", "b", "-r", "B", "out.txt"},
                                {.captureStderr = true});
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(e2e::ReadFile(dir / "out.txt"), want);
    }
    close(p[0]);
    close(gone);

    // A regular file behind the descriptor, as output: refused, unchanged.
    const int held = open((dir / "in.txt").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    const auto r = e2e::Run(dir.Path(), {"-s", "-i", "out.txt", "-f", "B", "-r", "x", self + std::to_string(held)},
                            {.captureStderr = true});
    close(held);
    EXPECT_EQ(r.exitCode, 2) << r.stderrText;
    EXPECT_EQ(e2e::ReadFile(dir / "in.txt"), "abc");
    EXPECT_EQ(dir.Files(), (std::map<std::string, std::string>{{"in.txt", "abc"}, {"out.txt", "BBB"}}));
}

}   // namespace
