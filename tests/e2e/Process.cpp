// Runs of the program that the test does not wait for at once.
#include "Process.h"
#include <chrono>
#include <csignal>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

// Prepares argument and environment arrays, then forks: the child rewires its streams, directory
// and identity and becomes the program, while the parent returns at once with the pid that Wait
// takes. A checked step failing in the child ends it with a code from 122 to 127, which the caller
// sees as an exit code.
pid_t Start(const std::string& dir, const std::vector<std::string>& args, const StartOptions& opt)
{
    const Program& prog = TheProgram();
    std::vector<std::string> words;
    if (!prog.wrapper.empty())
        words.push_back(prog.wrapper);
    words.push_back(prog.path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings in words, so words must not change between here and
    // exec.
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // The run's environment, made before the fork: this one with opt.environment's changes.
    std::vector<std::string> envWords;
    for (char** e = environ; *e; ++e) {
        const std::string word = *e;
        const std::string name = word.substr(0, word.find('='));
        bool changed = false;
        // A name listed in opt.environment drops the inherited entry either way: "TERM" just
        // removes it, "TERM=dumb" is added back below.
        for (const std::string& change : opt.environment)
            changed = changed || change.substr(0, change.find('=')) == name;
        if (!changed)
            envWords.push_back(word);
    }
    for (const std::string& change : opt.environment)
        if (change.find('=') != std::string::npos)
            envWords.push_back(change);
    std::vector<char*> envp;
    for (auto& w : envWords)
        envp.push_back(w.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // The copies dup2 makes stay open across exec even when the originals are close-on-exec.
        if ((opt.stdinFd >= 0 && dup2(opt.stdinFd, 0) < 0) || (opt.stdoutFd >= 0 && dup2(opt.stdoutFd, 1) < 0) ||
            (opt.stderrFd >= 0 && dup2(opt.stderrFd, 2) < 0))
            _exit(125);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (opt.closeStdin)
            close(0);
        if (opt.closeStdout)
            close(1);
        if (opt.closeStderr)
            close(2);
        // Needs descriptor 2 already in place, and setsid first: only a session leader can take a
        // controlling terminal.
        if (opt.controllingTerminal && (setsid() < 0 || ioctl(2, TIOCSCTTY, 0) != 0))
            _exit(122);
        if (opt.fileSizeLimit >= 0) {
            const rlimit lim{static_cast<rlim_t>(opt.fileSizeLimit), static_cast<rlim_t>(opt.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        // Groups go first, as setuid gives up the right to change them.
        if (opt.runAs >= 0 && (setgroups(0, nullptr) != 0 || setgid(opt.runAs) != 0 || setuid(opt.runAs) != 0))
            _exit(123);
        // Exec then stops the run with SIGTRAP until the tracer continues it.
        if (opt.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(124);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

RunResult Wait(pid_t pid, int timeoutSeconds)
{
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught, so the blocking waitpid that reaps the run returns soon.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}   // namespace e2e
