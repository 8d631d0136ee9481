// The progress line on a pseudo-terminal: erased when the run is interrupted, absent when the
// input, the output or the log is a terminal, shown where only standard output is, and drawn
// without escape sequences where TERM is dumb or unset. The input is a pipe this test feeds, so the run lasts as long as the test wants.
#include "Process.h"
#include "Runner.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kPatience = std::chrono::seconds(60);   // how long a test waits for the line

// A pseudo-terminal whose every byte written to it is collected.
class Terminal
{
public:
    Terminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        m_name = ptsname(m_master);
        m_slave = open(m_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        m_drain = std::thread([this] {
            char buf[4096];
            // Read fails (EIO) once the last writer closes: the run has ended.
            for (ssize_t n; (n = read(m_master, buf, sizeof buf)) > 0;) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_text.append(buf, static_cast<size_t>(n));
            }
        });
    }
    ~Terminal()
    {
        CloseSlave();
        if (m_drain.joinable())
            m_drain.join();
        if (m_master >= 0)
            close(m_master);
    }
    bool Ok() const { return m_slave >= 0; }
    // Sets the width the terminal tells; its foreground process group hears SIGWINCH.
    bool SetColumns(int columns)
    {
        const winsize ws{.ws_row = 24, .ws_col = static_cast<unsigned short>(columns), .ws_xpixel = 0, .ws_ypixel = 0};
        return ioctl(m_master, TIOCSWINSZ, &ws) == 0;
    }
    // Its name under /dev/pts.
    const std::string& Name() const { return m_name; }
    int Slave() const { return m_slave; }
    // Once the run has its own copy.
    void CloseSlave()
    {
        if (m_slave >= 0)
            close(m_slave);
        m_slave = -1;
    }
    // Types bytes at the terminal, as a user would.
    bool Type(const std::string& bytes)
    {
        return write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    std::string TextSoFar()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    // Everything, once the run has ended.
    std::string Text()
    {
        if (m_drain.joinable())
            m_drain.join();
        return m_text;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
    std::mutex m_mutex;
    std::string m_text;
    std::thread m_drain;
};

// A run reading standard input from a pipe this object feeds, standard error on the terminal.
class FedRun
{
public:
    FedRun(const e2e::TempDir& dir, Terminal& term, std::vector<std::string> environment, bool outputOnTerminal)
        : FedRun(dir, term, {.environment = environment, .stdoutOnTerminal = outputOnTerminal},
                 {outputOnTerminal ? "/dev/stdout" : "/dev/null"})
    {
    }
    struct Setting
    {
        std::vector<std::string> environment;
        bool stdoutOnTerminal = false;
        bool controllingTerminal = false;   // the terminal is the run's own (/dev/tty)
    };
    // The run with the arguments after its input (the log and output).
    FedRun(const e2e::TempDir& dir, Terminal& term, const Setting& setting, const std::vector<std::string>& rest)
    {
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> args{"-s", "-i", "/dev/stdin", "-f", "x", "-r", "y"};
        args.insert(args.end(), rest.begin(), rest.end());
        m_job = m_pid = e2e::Start(dir.Path(), args,
                                   {.stdinFd = in[0],
                                    .stdoutFd = setting.stdoutOnTerminal ? term.Slave() : -1,
                                    .stderrFd = term.Slave(),
                                    .controllingTerminal = setting.controllingTerminal,
                                    .environment = setting.environment});
        close(in[0]);
        m_in = in[1];
        term.CloseSlave();
    }
    ~FedRun()
    {
        EndInput();
        if (m_pid > 0)
            e2e::Wait(m_pid, 5);
    }
    // The run as a job-control shell runs a job (TERM=xterm, output /dev/null): a session
    // leader, whose controlling terminal term is, starts it in a process group of its own, the
    // terminal's foreground or not, and waits for it, ending with its status. The group has a
    // parent in its session, so stop signals stop it.
    FedRun(const e2e::TempDir& dir, Terminal& term, bool foreground)
    {
        int in[2], job[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(job, O_CLOEXEC) != 0)
            return;
        // Everything the children use is made before they start: only async-signal-safe calls there.
        const std::string program = e2e::TheProgram().path, path = dir.Path();
        const char* argv[] = {"strindle", "-s", "-i", "/dev/stdin", "-f", "x", "-r", "y", "/dev/null", nullptr};
        const char* envp[] = {"TERM=xterm", nullptr};
        const int tty = term.Slave();
        m_pid = fork();
        if (m_pid == 0) {
            if (setsid() < 0 || ioctl(tty, TIOCSCTTY, 0) != 0)
                _exit(122);
            const pid_t child = fork();
            if (child == 0) {
                setpgid(0, 0);
                signal(SIGTTOU, SIG_IGN);   // a background group takes the terminal, as a shell does
                if (foreground && tcsetpgrp(tty, getpid()) != 0)
                    _exit(121);
                signal(SIGTTOU, SIG_DFL);
                if (dup2(in[0], 0) < 0 || dup2(tty, 2) < 0 || chdir(path.c_str()) != 0)
                    _exit(120);
                execve(program.c_str(), const_cast<char**>(argv), const_cast<char**>(envp));
                _exit(127);
            }
            // The job alone holds the pipe: its end is the end of what this test feeds.
            close(in[0]);
            close(in[1]);
            if (write(job[1], &child, sizeof child) != sizeof child)
                _exit(119);
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        close(in[0]);
        close(job[1]);
        if (read(job[0], &m_job, sizeof m_job) != sizeof m_job)
            m_job = -1;
        close(job[0]);
        m_in = in[1];
        term.CloseSlave();
    }
    pid_t Pid() const { return m_pid; }
    // The program's own process: Pid(), or the job a session leader started.
    pid_t Job() const { return m_job; }
    void Feed(const std::string& bytes)
    {
        m_fed += bytes;
        ASSERT_EQ(write(m_in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Feeds a little at a time until done() says so or patience runs out; false then.
    template <class Done> bool FeedUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Feed(std::string(4096, 'a') + "x");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    void EndInput()
    {
        if (m_in >= 0)
            close(m_in);
        m_in = -1;
    }
    e2e::RunResult Wait()
    {
        EndInput();
        const e2e::RunResult r = e2e::Wait(m_pid, 120);
        m_pid = -1;
        return r;
    }
    const std::string& Fed() const { return m_fed; }

private:
    pid_t m_pid = -1;
    pid_t m_job = -1;
    int m_in = -1;
    std::string m_fed;
};

const std::string kEscapeErase = "\r\x1b[K";

struct SignalCase
{
    const char* name;
    int signal;
};

class ProgressInterrupted : public testing::TestWithParam<SignalCase>
{};

// The run ends by the signal, as it would without a progress line, and the line is gone first.
TEST_P(ProgressInterrupted, ErasesTheLineAndEndsByTheSignal)
{
    std::signal(SIGPIPE, SIG_IGN);
    e2e::TempDir dir;
    Terminal term;
    ASSERT_TRUE(term.Ok());
    FedRun run(dir, term, {"TERM=xterm"}, false);
    ASSERT_GT(run.Pid(), 0);
    ASSERT_TRUE(run.FeedUntil([&] { return term.TextSoFar().find("\rstrindle: ") != std::string::npos; }))
        << "no progress line: " << term.TextSoFar();
    ASSERT_EQ(kill(run.Pid(), GetParam().signal), 0);
    const e2e::RunResult r = run.Wait();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, GetParam().signal);
    const std::string text = term.Text();
    ASSERT_GE(text.size(), kEscapeErase.size()) << text;
    EXPECT_EQ(text.substr(text.size() - kEscapeErase.size()), kEscapeErase) << "the line was left: " << text;
}

const SignalCase kSignals[] = {{"Interrupt", SIGINT}, {"Terminate", SIGTERM}, {"HangUp", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(Signals, ProgressInterrupted, testing::ValuesIn(kSignals),
                         [](const testing::TestParamInfo<SignalCase>& i) { return std::string(i.param.name); });

// Standard output on the terminal that standard error is: the terminal shows the data and nothing
// else, however long the run.
TEST(ProgressOnTerminal, AbsentWhenTheOutputGoesToTheSameTerminal)
{
    e2e::TempDir dir;
    Terminal term;
    ASSERT_TRUE(term.Ok());
    FedRun run(dir, term, {"TERM=xterm"}, true);
    ASSERT_GT(run.Pid(), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    run.FeedUntil([&] { return std::chrono::steady_clock::now() > until; });
    const e2e::RunResult r = run.Wait();
    EXPECT_EQ(r.exitCode, 0);
    std::string want = run.Fed();
    for (char& c : want)
        c = c == 'x' ? 'y' : c;
    const std::string text = term.Text();
    EXPECT_EQ(text.size(), want.size());
    EXPECT_TRUE(text == want) << "the terminal shows more than the data";
}

struct Where
{
    const char* name;
    bool stdoutOnTerminal;
    bool controllingTerminal;
    std::vector<std::string> rest;   // log and output; "TTY" stands for the terminal's own name
    bool shows;
};

void PrintTo(const Where& w, std::ostream* os)
{
    *os << w.name;
}

class ProgressWhere : public testing::TestWithParam<Where>
{};

// Standard output on the terminal, as at a prompt, does not hide the line; the run's own files do,
// whichever name leads them to a terminal.
TEST_P(ProgressWhere, ShowsUnlessARunFileIsATerminal)
{
    const Where& w = GetParam();
    e2e::TempDir dir;
    Terminal term;
    ASSERT_TRUE(term.Ok());
    std::vector<std::string> rest = w.rest;
    for (std::string& arg : rest)
        arg = arg == "TTY" ? term.Name() : arg;
    FedRun run(dir, term,
               {.environment = {"TERM=xterm"},
                .stdoutOnTerminal = w.stdoutOnTerminal,
                .controllingTerminal = w.controllingTerminal},
               rest);
    ASSERT_GT(run.Pid(), 0);
    const auto shown = [&] { return term.TextSoFar().find("strindle: ") != std::string::npos; };
    if (w.shows) {
        EXPECT_TRUE(run.FeedUntil(shown)) << "no progress line: " << term.TextSoFar();
    } else {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        run.FeedUntil([&] { return std::chrono::steady_clock::now() > until; });
    }
    const e2e::RunResult r = run.Wait();
    EXPECT_EQ(r.exitCode, 0);
    if (!w.shows) {
        EXPECT_EQ(term.Text().find("strindle: "), std::string::npos) << term.Text();
    }
}

const Where kWhere[] = {
    {"StandardOutputOnTheTerminalOutputElsewhere", true, false, {"/dev/null"}, true},
    {"OutputNamedByTheTerminalsPath", false, false, {"TTY"}, false},
    {"OutputIsDevTty", false, true, {"/dev/tty"}, false},
    {"LogOnTheTerminal", true, false, {"-l", "TTY", "/dev/null"}, false},
    {"LogIsDevTty", false, true, {"-l", "/dev/tty", "/dev/null"}, false},
};

INSTANTIATE_TEST_SUITE_P(Files, ProgressWhere, testing::ValuesIn(kWhere),
                         [](const testing::TestParamInfo<Where>& i) { return std::string(i.param.name); });

// The input typed at the terminal: the terminal shows what is typed and nothing else.
TEST(ProgressOnTerminal, AbsentWhenTheInputIsTheTerminal)
{
    e2e::TempDir dir;
    Terminal term;
    ASSERT_TRUE(term.Ok());
    const pid_t pid = e2e::Start(dir.Path(), {"-s", "-i", term.Name(), "-f", "x", "-r", "y", "out.txt"},
                                 {.stderrFd = term.Slave(), .environment = {"TERM=xterm"}});
    ASSERT_GT(pid, 0);
    term.CloseSlave();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(term.Type(std::string(200, 'a') + "x\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(term.Type("\x04"));   // the end of the input, at the start of a line
    const e2e::RunResult r = e2e::Wait(pid, 120);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(term.Text().find("strindle: "), std::string::npos) << term.Text();
    EXPECT_EQ(e2e::ReadFile(dir / "out.txt").substr(0, 202), std::string(200, 'a') + "y\n");
}

// The lines drawn in text, without their line start and erasing: what each left on the screen.
std::vector<std::string> DrawnLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = text.find('\r'); at != std::string::npos;) {
        const size_t end = text.find('\r', at + 1);
        std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (const size_t erase = line.find("\x1b[K"); erase != std::string::npos)
            line.erase(erase);
        if (!line.empty())
            lines.push_back(line);
        at = end;
    }
    return lines;
}

// A narrow terminal, and one made narrower while the line shows: the line never reaches the last
// column, where it would wrap and leave a copy above at every update.
TEST(ProgressOnTerminal, ClippedToTheTerminalsWidth)
{
    e2e::TempDir dir;
    Terminal term;
    ASSERT_TRUE(term.Ok());
    ASSERT_TRUE(term.SetColumns(20));
    FedRun run(dir, term, {.environment = {"TERM=xterm"}, .controllingTerminal = true}, {"/dev/null"});
    ASSERT_GT(run.Pid(), 0);
    ASSERT_TRUE(run.FeedUntil([&] { return !DrawnLines(term.TextSoFar()).empty(); })) << term.TextSoFar();
    const size_t before = term.TextSoFar().size();
    ASSERT_TRUE(term.SetColumns(12));
    ASSERT_TRUE(run.FeedUntil([&] { return !DrawnLines(term.TextSoFar().substr(before)).empty(); }));
    const std::string after = term.TextSoFar().substr(before);
    EXPECT_EQ(run.Wait().exitCode, 0);
    const auto widest = [](const std::vector<std::string>& lines) {
        size_t n = 0;
        for (const std::string& line : lines)
            n = std::max(n, line.size());
        return n;
    };
    EXPECT_EQ(widest(DrawnLines(term.Text().substr(0, before))), 19u) << term.Text();
    EXPECT_EQ(widest(DrawnLines(after)), 11u) << after;
}

// The state letter of process pid (/proc/PID/stat): 'T' once it is stopped. Waits for want up to
// the patience; returns the last state seen.
char StateOf(pid_t pid, char want)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    char state = '?';
    do {
        const std::string stat = e2e::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        if (state == want)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return state;
}

struct StopCase
{
    const char* name;
    int signal;
    bool foreground;   // the run is its terminal's foreground, as a job after fg
};

class ProgressStopped : public testing::TestWithParam<StopCase>
{};

// A stop signal erases the line and stops the run by the signal's default action; SIGCONT draws
// the line again only where the run is the terminal's foreground.
TEST_P(ProgressStopped, ErasesTheLineWhileStopped)
{
    const StopCase& c = GetParam();
    e2e::TempDir dir;
    Terminal term;
    ASSERT_TRUE(term.Ok());
    FedRun run(dir, term, c.foreground);
    ASSERT_GT(run.Job(), 0);
    ASSERT_TRUE(run.FeedUntil([&] { return term.TextSoFar().find("\rstrindle: ") != std::string::npos; }));
    ASSERT_EQ(kill(run.Job(), c.signal), 0);
    ASSERT_EQ(StateOf(run.Job(), 'T'), 'T') << "not stopped";
    // The erasing was written before the stop; the terminal's reader may still be on its way to it.
    const auto erased = [&] {
        const std::string t = term.TextSoFar();
        return t.size() >= kEscapeErase.size() &&
            t.compare(t.size() - kEscapeErase.size(), std::string::npos, kEscapeErase) == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!erased() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string stopped = term.TextSoFar();
    EXPECT_TRUE(erased()) << "the line stays: " << stopped;
    ASSERT_EQ(kill(run.Job(), SIGCONT), 0);
    ASSERT_NE(StateOf(run.Job(), 'S'), 'T');
    const auto drawn = [&] { return term.TextSoFar().find("\rstrindle: ", stopped.size()) != std::string::npos; };
    if (c.foreground) {
        // Drawn again at once, before any more input arrives: nothing is fed until it shows.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!drawn() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(drawn()) << "not drawn again: " << term.TextSoFar().substr(stopped.size());
    } else {
        // Whatever comes within a while after the continue: no line while nothing is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(drawn()) << "drawn outside the foreground: " << term.TextSoFar().substr(stopped.size());
    }
    EXPECT_EQ(run.Wait().exitCode, 0);
}

const StopCase kStops[] = {
    {"TerminalStop", SIGTSTP, true},
    {"BackgroundRead", SIGTTIN, true},
    {"BackgroundWrite", SIGTTOU, true},
    {"TerminalStopInTheBackground", SIGTSTP, false},
};

INSTANTIATE_TEST_SUITE_P(Signals, ProgressStopped, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

class PlainTerminal : public testing::TestWithParam<const char*>
{};

// Where the terminal takes no escape sequence, the line is drawn over with blanks: no ESC byte at
// all, and the last thing written is a blank line at least as wide as the widest line drawn.
TEST_P(PlainTerminal, DrawsAndErasesWithoutEscapes)
{
    e2e::TempDir dir;
    Terminal term;
    ASSERT_TRUE(term.Ok());
    FedRun run(dir, term, {GetParam()}, false);
    ASSERT_GT(run.Pid(), 0);
    // Several updates, so that a shorter line follows a longer one at times.
    ASSERT_TRUE(run.FeedUntil([&] {
        const std::string t = term.TextSoFar();
        return std::count(t.begin(), t.end(), '\r') >= 3;
    })) << term.TextSoFar();
    const e2e::RunResult r = run.Wait();
    EXPECT_EQ(r.exitCode, 0);
    const std::string text = term.Text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.rfind("\rstrindle: ", 0), 0u) << text;
    ASSERT_GE(text.size(), 2u);
    ASSERT_EQ(text.back(), '\r') << text;
    const size_t lastStart = text.rfind('\r', text.size() - 2);
    const std::string blank = text.substr(lastStart + 1, text.size() - lastStart - 2);
    EXPECT_EQ(blank.find_first_not_of(' '), std::string::npos) << "not blank: [" << blank << "]";
    size_t widest = 0;
    for (size_t from = 0; from < lastStart;) {
        const size_t end = text.find('\r', from + 1);
        const std::string line = text.substr(from + 1, end - from - 1);
        widest = std::max(widest, line.find_last_not_of(' ') + 1);
        from = end;
    }
    EXPECT_GE(blank.size(), widest) << text;
}

INSTANTIATE_TEST_SUITE_P(Term, PlainTerminal, testing::Values("TERM=dumb", "TERM"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param[4] ? "Dumb" : "Unset");
                         });

}   // namespace
