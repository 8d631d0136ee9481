// Process running and folder helpers for the end-to-end tests.
#include "Runner.h"
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

Program& TheProgram()
{
    static Program s_program;
    return s_program;
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "strindle-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    for (auto& entry : fs::recursive_directory_iterator(m_path, ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::map<std::string, std::string> TempDir::Files() const
{
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(m_path)) {
        const std::string rel = entry.path().lexically_relative(m_path).string();
        if (entry.is_symlink())
            files[rel] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[rel] = ReadFile(entry.path().string());
    }
    return files;
}

RunResult Run(const std::string& dir, const std::vector<std::string>& args, const RunOptions& opt)
{
    const Program& prog = TheProgram();
    std::vector<std::string> words;
    if (!prog.wrapper.empty())
        words.push_back(prog.wrapper);
    words.push_back(prog.path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // Standard output goes to an unnamed file outside the test folder, read back at the end.
    std::FILE* out = opt.captureStdout ? std::tmpfile() : nullptr;
    if (opt.captureStdout && !out)
        throw std::runtime_error("tmpfile failed");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (out && dup2(fileno(out), STDOUT_FILENO) < 0)
            _exit(126);
        if (opt.fileSizeLimit >= 0) {
            const rlimit lim{static_cast<rlim_t>(opt.fileSizeLimit), static_cast<rlim_t>(opt.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    const int timeoutSeconds = prog.timeoutSeconds > 0 ? prog.timeoutSeconds : opt.timeoutSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            if (out)
                std::fclose(out);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (out) {
        std::rewind(out);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
            result.stdoutText.append(buf, n);
        std::fclose(out);
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace e2e
