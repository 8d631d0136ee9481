// Temporary working folders and file snapshots for the in-process fault tests, with Win32 calls.
#include "Folder.h"
#include <windows.h>
#include <stdexcept>

namespace fault {
namespace {

// Gives a test an empty working folder and reads the files in it back for comparison. Constructing
// CurrentDirectory makes a new folder under the temp path and switches the process to it, so
// relative names given to Write, Read, FileId and Snapshot resolve there; its destructor switches
// back and removes the tree. The current folder belongs to the whole process, so nested objects
// must end in reverse order of creation.
std::string WorkingDirectory()
{
    char buf[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, buf);
    return std::string(buf, n);
}

// Works depth first, since RemoveDirectoryA takes only an empty folder. Results are ignored: what
// cannot be deleted stays, with the folders above it.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileA refuses a read-only file, so the attributes are cleared first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// Keys are relative to the current folder: prefix "sub" and name "a.txt" give "sub\a.txt", an
// empty prefix just "a.txt". Folders get no entry, so an empty one does not show.
void AddFiles(const std::string& prefix, std::map<std::string, std::string>& files)
{
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA((prefix.empty() ? std::string("*") : prefix + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = prefix.empty() ? name : prefix + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            AddFiles(path, files);
        else
            files[path] = Read(path);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

}   // namespace

CurrentDirectory::CurrentDirectory()
{
    static unsigned s_count = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps concurrent processes apart, the counter the objects within one. A name
    // already taken moves on to the next number; another error would repeat forever, so it throws.
    for (;;) {
        m_path = std::string(temp) + "strindle-fault-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(s_count++);
        if (CreateDirectoryA(m_path.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create a folder in " + std::string(temp));
    }
    m_previous = WorkingDirectory();
    SetCurrentDirectoryA(m_path.c_str());
}

CurrentDirectory::~CurrentDirectory()
{
    // Windows does not remove a process's current folder, so it is left first.
    SetCurrentDirectoryA(m_previous.c_str());
    RemoveTree(m_path);
}

std::map<std::string, std::string> Snapshot()
{
    std::map<std::string, std::string> files;
    AddFiles("", files);
    return files;
}

// The handles this process holds: a file the run leaves open shows here.
int OpenDescriptors()
{
    DWORD n = 0;
    GetProcessHandleCount(GetCurrentProcess(), &n);
    return static_cast<int>(n);
}

// The id stays with the file through a rename and changes when another file takes the name. Empty
// if the file cannot be opened or queried.
std::string FileId(const std::string& path)
{
    const HANDLE h =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "";
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
            std::to_string(info.nFileIndexLow)
              : "";
}

// A failed open comes back as text, so a snapshot still completes and shows the error number.
std::string Read(const std::string& path)
{
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<unreadable: error " + std::to_string(GetLastError()) + ">";
    std::string bytes;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        bytes.append(buf, n);
    CloseHandle(h);
    return bytes;
}

void Write(const std::string& path, const std::string& bytes)
{
    const size_t sep = path.find_last_of("\\/");
    // Makes one level only, "sub" for "sub\out.txt". An existing folder fails harmlessly here; a
    // missing one shows at the open below.
    if (sep != std::string::npos)
        CreateDirectoryA(path.substr(0, sep).c_str(), nullptr);
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    DWORD n = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    if (!ok || n != bytes.size())
        throw std::runtime_error("cannot write " + path);
}

}   // namespace fault
