// Runs the built program in a directory of its own and reads back what it left there.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The program under test: its path and, for a foreign build, the command that runs it (wine).
struct Program
{
    std::string path;
    std::string wrapper;
    int timeoutSeconds = 0;   // when set, every run's time limit (an emulated program is slow to start)
};
Program& TheProgram();

struct RunOptions
{
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE for the child, in bytes; -1 for none
    int timeoutSeconds = 120;
    bool captureStdout = false;   // keep what the child writes to standard output
    int runAs = -1;               // a user (and group) id the run takes, -1 for this process's
    bool captureStderr = false;   // keep what the child writes to standard error
};

struct RunResult
{
    int exitCode = -1;   // -1 when the child did not exit normally
    int signal = 0;
    bool timedOut = false;
    std::string stdoutText;   // with captureStdout
    std::string stderrText;   // with captureStderr
};

// Whether the program runs natively (no wrapper such as Wine): the Linux conventions apply.
bool IsNative();

// The lines of text without their line ends.
std::vector<std::string> Lines(const std::string& text);
// Whether each line matches its glob pattern (fnmatch: '*' any text), the counts equal; a pattern
// ends in ": *" where the system's wording of a reason cannot be known.
bool LinesMatch(const std::vector<std::string>& lines, const std::vector<std::string>& patterns);

// A temporary directory that is removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Every regular file below the directory (names relative to it) with its bytes;
    // links as "-> target".
    std::map<std::string, std::string> Files() const;

private:
    std::string m_path;
};

// Runs the program with args in directory dir and waits for it.
RunResult Run(const std::string& dir, const std::vector<std::string>& args, const RunOptions& opt = {});

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}   // namespace e2e
