// Temporary working directories and file snapshots for the in-process fault tests.
#include "Folder.h"
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fault {

// The old directory is noted before the switch, so that the destructor can go back to it.
CurrentDirectory::CurrentDirectory()
{
    // mkdtemp overwrites the six X's in place, so the pattern must be writable and afterwards
    // holds the real name.
    std::string pattern = (fs::temp_directory_path() / "strindle-fault-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    m_previous = fs::current_path().string();
    fs::current_path(m_path);
}

CurrentDirectory::~CurrentDirectory()
{
    std::error_code ec;
    // Leaves the directory before deleting it; the error_code overloads keep a failure from
    // throwing out of the destructor.
    fs::current_path(m_previous, ec);
    fs::remove_all(m_path, ec);
}

std::map<std::string, std::string> Snapshot()
{
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(".")) {
        const std::string name = entry.path().lexically_relative(".").string();
        // Asked first because is_regular_file follows links: a link to a file would otherwise be
        // stored as that file's bytes. Plain directories match neither branch, so an empty one
        // goes unrecorded.
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = Read(entry.path().string());
    }
    return files;
}

int OpenDescriptors()
{
    // The count includes the descriptor the iterator itself holds on /proc/self/fd, so compare two
    // calls rather than reading one as exact.
    int n = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

std::string FileId(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Write(const std::string& path, const std::string& bytes)
{
    if (fs::path(path).has_parent_path())
        fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}   // namespace fault
