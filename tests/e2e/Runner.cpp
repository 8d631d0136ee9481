// Process running and folder helpers for the end-to-end tests.
#include "Runner.h"
#include "Process.h"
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
    // Standard output goes to an unnamed file outside the test folder, read back at the end.
    std::FILE* out = opt.captureStdout ? std::tmpfile() : nullptr;
    if (opt.captureStdout && !out)
        throw std::runtime_error("tmpfile failed");
    StartOptions start;
    start.stdoutFd = out ? fileno(out) : -1;
    start.fileSizeLimit = opt.fileSizeLimit;
    start.runAs = opt.runAs;
    const pid_t pid = Start(dir, args, start);
    const int timeoutSeconds = TheProgram().timeoutSeconds > 0 ? TheProgram().timeoutSeconds : opt.timeoutSeconds;
    RunResult result = Wait(pid, timeoutSeconds);
    if (out) {
        std::rewind(out);
        char buf[4096];
        for (size_t n; !result.timedOut && (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
            result.stdoutText.append(buf, n);
        std::fclose(out);
    }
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
