// Process running and directory helpers for the end-to-end tests.
#include "Runner.h"
#include "Process.h"
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

// Holds the one set of program settings that the test process shares: Start takes the path and
// wrapper from it, Run the timeout. Run ties the helpers together, giving the streams to temporary
// files, starting the program, waiting for it and reading the files back. TempDir supplies a
// directory to run in and lists what a run left there.
Program& TheProgram()
{
    static Program s_program;
    return s_program;
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "strindle-e2e-XXXXXX").string();
    // Replaces the X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // Folders a case locked are opened up again to be emptied; a link is never followed, so
    // nothing outside the directory changes (chmod on a link to /dev/null would change /dev/null).
    std::error_code ec;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator enters a folder only on the increment, after the body has opened it up. Errors
    // go to ec, so the destructor does not throw.
    for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::map<std::string, std::string> TempDir::Files() const
{
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(m_path)) {
        const std::string rel = entry.path().lexically_relative(m_path).string();
        // Must come before is_regular_file, which follows links: a link to b.txt is recorded as
        // "-> b.txt", not by its contents. Folders get no entry.
        if (entry.is_symlink())
            files[rel] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[rel] = ReadFile(entry.path().string());
    }
    return files;
}

bool IsNative()
{
    return TheProgram().wrapper.empty();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no line: "a\n\nb\n" gives "a", "", "b", and empty text gives no lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool LinesMatch(const std::vector<std::string>& lines, const std::vector<std::string>& patterns)
{
    if (lines.size() != patterns.size())
        return false;
    for (size_t i = 0; i < lines.size(); ++i)
        if (fnmatch(patterns[i].c_str(), lines[i].c_str(), 0) != 0)
            return false;
    return true;
}

namespace {

// An unnamed file outside the test directory that takes one of the run's streams.
std::FILE* Capture(bool wanted)
{
    std::FILE* f = wanted ? std::tmpfile() : nullptr;
    if (wanted && !f)
        throw std::runtime_error("tmpfile failed");
    return f;
}

std::string ReadBack(std::FILE* f)
{
    std::string text;
    if (!f)
        return text;
    // The run wrote through a copy of this descriptor, which shares its file offset, so reading
    // must go back to the start. The file is closed below, so call this once, after the run has
    // ended.
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

}   // namespace

RunResult Run(const std::string& dir, const std::vector<std::string>& args, const RunOptions& opt)
{
    // Files rather than pipes: a run with much output never blocks waiting for a reader, so
    // reading can wait until the end. A stream not captured stays the test's own.
    std::FILE* out = Capture(opt.captureStdout);
    std::FILE* err = Capture(opt.captureStderr);
    StartOptions start;
    start.stdoutFd = out ? fileno(out) : -1;
    start.stderrFd = err ? fileno(err) : -1;
    start.fileSizeLimit = opt.fileSizeLimit;
    start.runAs = opt.runAs;
    const pid_t pid = Start(dir, args, start);
    // A program timeout above zero overrides the caller's, even when it is longer.
    const int timeoutSeconds = TheProgram().timeoutSeconds > 0 ? TheProgram().timeoutSeconds : opt.timeoutSeconds;
    RunResult result = Wait(pid, timeoutSeconds);
    result.stdoutText = ReadBack(out);
    result.stderrText = ReadBack(err);
    return result;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text, the same as an empty file.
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

}   // namespace e2e
