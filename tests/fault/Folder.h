// A temporary directory that is the current directory while it lives, and a snapshot of its files.
#pragma once
#include <map>
#include <string>

namespace fault {

class CurrentDirectory
{
public:
    CurrentDirectory();
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};

// Every regular file below the current directory, by relative name, with its bytes;
// links as "-> target".
std::map<std::string, std::string> Snapshot();
// The names added, missing or changed from want to got, one a line; empty when they are equal.
inline std::string Differences(const std::map<std::string, std::string>& want,
                               const std::map<std::string, std::string>& got)
{
    std::string diff;
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        if (it == got.end())
            diff += "missing " + name + "\n";
        else if (it->second != bytes)
            diff += "changed " + name + " (" + std::to_string(bytes.size()) + " bytes wanted, " +
                std::to_string(it->second.size()) + " found)\n";
    }
    for (const auto& [name, bytes] : got)
        if (!want.count(name))
            diff += "added " + name + "\n";
    return diff;
}

// How many descriptors (on Windows, handles) this process holds open.
int OpenDescriptors();

// What tells a file apart from every other on its volume, or "" when path leads to none.
std::string FileId(const std::string& path);

std::string Read(const std::string& path);
void Write(const std::string& path, const std::string& bytes);

}   // namespace fault
