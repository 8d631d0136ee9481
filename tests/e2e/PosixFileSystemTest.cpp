// The native build on real file systems, loop-mounted from small images made with mkfs (ext4, xfs
// with reflink, btrfs): outputs byte for byte right, holes kept, and on the file systems that
// clone extents, unchanged spans shared rather than written. Needs root and loop devices; says so
// and skips where the machine has neither.
#include "Runner.h"
#include "../support/NaiveReplace.h"
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr long long kMiB = 1024 * 1024;

// A file system image made and mounted in a temporary directory, unmounted and removed again.
class Mounted
{
public:
    explicit Mounted(const std::string& type, const std::string& size = "400M")
    {
        if (geteuid() != 0) {
            m_why = "needs root to mount a file system image";
            return;
        }
        const std::string image = m_dir / "fs.img";
        const std::string mount = m_dir / "mnt";
        fs::create_directories(mount);
        // tmpfs has no image: it is mounted with that size.
        const std::string make = type == "tmpfs" ? "mount -t tmpfs -o size=" + size + " tmpfs " + mount + " 2>/dev/null"
                                                 : "truncate -s " + size + " " + image + " && mkfs." + type + " -q " +
                (type == "xfs"         ? "-m reflink=1 "
                     : type == "btrfs" ? "-f "
                                       : "") +
                image + " >/dev/null 2>&1 && mount -o loop " + image + " " + mount + " 2>/dev/null";
        if (std::system(make.c_str()) != 0) {
            m_why = "cannot make or loop-mount a " + type + " image here (mkfs." + type + " and loop devices)";
            return;
        }
        m_mount = mount;
    }
    ~Mounted()
    {
        if (!m_mount.empty())
            umount2(m_mount.c_str(), MNT_DETACH);
    }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_mount; }
    // Bytes in use on the file system, after everything is on disk.
    long long Used() const
    {
        sync();
        struct statvfs st
        {};
        statvfs(m_mount.c_str(), &st);
        return static_cast<long long>(st.f_blocks - st.f_bfree) * static_cast<long long>(st.f_frsize);
    }

private:
    e2e::TempDir m_dir;
    std::string m_mount;
    std::string m_why;
};

struct Case
{
    const char* name;
    const char* find;
    const char* replacement;
    bool shares;   // every unchanged block stays shared, where the file system clones extents
};

const Case kCases[] = {
    {"NoMatch", "ZZZZ9", "x", true},
    {"SameLength", "QUUX", "quux", true},
    {"EmptyFind", "", "x", true},
    {"LengthChanges", "QUUX", "q", false},
};

class OnFileSystem : public testing::TestWithParam<const char*>
{};

// 16 MiB of random lower-case text with a few QUUX, and a sparse file with two pieces of data.
TEST_P(OnFileSystem, OutputsRightHolesKeptExtentsShared)
{
    const std::string type = GetParam();
    Mounted m(type);
    if (!m.Why().empty())
        GTEST_SKIP() << m.Why();
    const bool clones = type != "ext4";
    std::string text(16 * kMiB, ' ');
    std::mt19937 random(7);
    for (char& c : text)
        c = static_cast<char>('a' + random() % 26);
    for (const long long at : {10 * kMiB + 5, 10 * kMiB + kMiB / 4, 15 * kMiB + 1})
        text.replace(static_cast<size_t>(at), 4, "QUUX");
    e2e::WriteFile(m.Path() + "/in.txt", text);
    // What an output sharing every unchanged block may take: xfs gives each block written into
    // a shared extent a copy-on-write reservation of its default extent size hint (128 KiB),
    // and both file systems add some metadata. Writing every block would take 16 MiB.
    const long long kShared = 3 * 128 * 1024 + static_cast<long long>(text.size() / 100) + 64 * 4096;

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const long long before = m.Used();
        const auto r = e2e::Run(m.Path(), {"-s", "-i", "in.txt", "-f", c.find, "-r", c.replacement, "out.txt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(e2e::ReadFile(m.Path() + "/out.txt") == NaiveReplace(text, c.find, c.replacement));
        const long long grew = m.Used() - before;
        if (clones && c.shares) {
            EXPECT_LE(grew, kShared) << "unchanged blocks were written";
        } else if (clones) {
            // The first change is 10 MiB in: what comes before it stays shared.
            EXPECT_LE(grew, 8 * kMiB) << "the span before the first change was written";
        }
        fs::remove(m.Path() + "/out.txt");

        // In place: what is passed unchanged before the first change is taken from the input;
        // on a clone of it, every span the engine passed unchanged stays shared, and a file
        // that nothing changes is left as it was.
        e2e::WriteFile(m.Path() + "/self.txt", text);
        struct stat was
        {};
        ASSERT_EQ(stat((m.Path() + "/self.txt").c_str(), &was), 0);
        const long long selfBefore = m.Used();
        const auto self = e2e::Run(m.Path(), {"-s", "-i", "self.txt", "-f", c.find, "-r", c.replacement, "self.txt"});
        EXPECT_EQ(self.exitCode, 0);
        EXPECT_TRUE(e2e::ReadFile(m.Path() + "/self.txt") == NaiveReplace(text, c.find, c.replacement)) << "in place";
        const long long selfGrew = m.Used() - selfBefore;
        if (clones && c.shares) {
            EXPECT_LE(selfGrew, kShared) << "in place: unchanged blocks were written";
        }
        struct stat is
        {};
        ASSERT_EQ(stat((m.Path() + "/self.txt").c_str(), &is), 0);
        if (NaiveReplace(text, c.find, c.replacement) == text) {
            EXPECT_EQ(is.st_ino, was.st_ino) << "in place: an unchanged file was replaced";
        }
        fs::remove(m.Path() + "/self.txt");
    }

    // Holes: skipped and kept, whatever the file system.
    const std::string sparse = m.Path() + "/sparse.bin";
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 48 * kMiB), 0);
    ASSERT_EQ(pwrite(fd, "a QUUX", 6, 5 * kMiB), 6);
    ASSERT_EQ(pwrite(fd, "QUUX b", 6, 40 * kMiB), 6);
    close(fd);
    const long long before = m.Used();
    const auto r = e2e::Run(m.Path(), {"-s", "-i", "sparse.bin", "-f", "QUUX", "-r", "quuux", "sparse.out"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LE(m.Used() - before, 1 * kMiB) << "the holes were written as zeros";
    EXPECT_TRUE(e2e::ReadFile(m.Path() + "/sparse.out") == NaiveReplace(e2e::ReadFile(sparse), "QUUX", "quuux"));
}

// The inode flags a user may set and a plain write keeps: no-dump, no-atime, sync, no-tail,
// compression, no-compression, no-copy-on-write (chattr d A S t c m C).
struct Flag
{
    const char* name;
    unsigned bit;
};

const Flag kFlags[] = {{"d", FS_NODUMP_FL}, {"A", FS_NOATIME_FL}, {"S", FS_SYNC_FL}, {"t", FS_NOTAIL_FL},
                       {"c", FS_COMPR_FL},  {"m", FS_NOCOMP_FL},  {"C", FS_NOCOW_FL}};

unsigned FlagsOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << path;
    close(fd);
    return static_cast<unsigned>(flags);
}

// Sets one flag on path; false where the file system refuses it.
bool AddFlag(const std::string& path, unsigned bit)
{
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= static_cast<int>(bit);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

// A replaced file keeps every one of those flags that ext4 takes, in place and as a separate output.
TEST(OnExt4, ReplacedFileKeepsItsInodeFlags)
{
    Mounted m("ext4");
    if (!m.Why().empty())
        GTEST_SKIP() << m.Why();
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "a separate output");
        const std::string in = m.Path() + "/in.txt", out = m.Path() + "/out.txt";
        e2e::WriteFile(in, "one abc, two abc\n");
        e2e::WriteFile(out, "earlier\n");
        const std::string& target = inPlace ? in : out;
        unsigned set = 0;
        std::string names;
        for (const Flag& f : kFlags)
            if (AddFlag(target, f.bit)) {
                set |= f.bit;
                names += f.name;
            }
        ASSERT_NE(set & FS_NODUMP_FL, 0u) << "ext4 refused chattr +d";
        const unsigned before = FlagsOf(target);
        const auto r = e2e::Run(m.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", inPlace ? "in.txt" : "out.txt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(e2e::ReadFile(target), "one aBc, two aBc\n");
        EXPECT_EQ(FlagsOf(target), before) << "flags set: " << names;
        fs::remove(in);
        fs::remove(out);
    }
}

// A directory of the test's own mounted over /var/tmp while it lives (in the driver's own mount
// namespace), so that backups kept there are the test's to see and remove.
class SpareFolder
{
public:
    SpareFolder()
    {
        chmod(m_dir.Path().c_str(), 01777);
        m_ok = mount(m_dir.Path().c_str(), "/var/tmp", nullptr, MS_BIND, nullptr) == 0;
    }
    ~SpareFolder()
    {
        if (m_ok)
            umount2("/var/tmp", MNT_DETACH);
    }
    bool Ok() const { return m_ok; }
    std::map<std::string, std::string> Files() const { return m_dir.Files(); }
    void Empty() const
    {
        for (const auto& entry : fs::directory_iterator(m_dir.Path()))
            fs::remove_all(entry.path());
    }

private:
    e2e::TempDir m_dir;
    bool m_ok = false;
};

struct Image
{
    const char* type;
    const char* size;   // about the smallest its mkfs makes
};

class FullDisk : public testing::TestWithParam<Image>
{};

// A full disk: an output the caller may write in a directory the caller may not write is staged and
// backed up in /var/tmp and written into. Whatever the file system answers, the output ends old or
// new (new content shorter than the old: written over it, then cut; longer: no room, nothing
// changed), never empty, and nothing is left in /var/tmp. Where the file system copies on write
// (btrfs), the overwrite and the restore can both fail halfway: the complete backup then stays,
// named in the message. In place, a run with nothing to change succeeds there too.
TEST_P(FullDisk, LeavesTheOutputOldOrNew)
{
    Mounted m(GetParam().type, GetParam().size);
    if (!m.Why().empty())
        GTEST_SKIP() << m.Why();
    SpareFolder spare;
    if (!spare.Ok())
        GTEST_SKIP() << "cannot mount a directory over /var/tmp here";
    chmod(fs::path(m.Path()).parent_path().c_str(), 0755);
    std::string old;
    for (int i = 1; i <= 300000; ++i)
        old += std::to_string(i) + "\n";
    const std::string ro = m.Path() + "/ro", out = ro + "/out", fill = m.Path() + "/fill";
    fs::create_directories(ro);
    for (const int foods : {100000, 600000}) {
        SCOPED_TRACE(std::to_string(foods) + " FOODs");
        std::string in;
        for (int i = 0; i < foods; ++i)
            in += "FOOD ";
        fs::remove(fill);
        e2e::WriteFile(m.Path() + "/in", in);
        e2e::WriteFile(out, old);
        chmod(out.c_str(), 0666);
        ASSERT_EQ(std::system(("dd if=/dev/zero of=" + fill + " bs=1M >/dev/null 2>&1; sync").c_str()) == -1, false);
        const auto r = e2e::Run(m.Path(), {"-s", "-i", "in", "-f", "FOOD", "-r", "BARS", out},
                                {.runAs = 65534, .captureStderr = true});
        std::string want = in;
        for (size_t at = 0; (at = want.find("FOOD", at)) != std::string::npos; at += 4)
            want.replace(at, 4, "BARS");
        const std::string got = e2e::ReadFile(out);
        std::vector<std::string> left;
        bool backupWhole = true;
        for (const auto& [name, bytes] : spare.Files()) {
            left.push_back(name);
            backupWhole = backupWhole && bytes == old;
        }
        spare.Empty();
        const bool copiesOnWrite = std::string(GetParam().type) == "btrfs";
        if (copiesOnWrite && r.exitCode == 4 && left.size() == 1) {
            EXPECT_TRUE(backupWhole) << "the backup left is not the old content";
            EXPECT_NE(r.stderrText.find("is kept in '/var/tmp/" + left[0] + "'"), std::string::npos) << r.stderrText;
            continue;
        }
        EXPECT_TRUE((r.exitCode == 0 && got == want) || (r.exitCode == 4 && got == old))
            << "status " << r.exitCode << ", " << got.size() << " bytes: " << r.stderrText;
        EXPECT_EQ(left, std::vector<std::string>{}) << r.stderrText;
    }
    // In place with nothing to change, on the full disk: nothing to make, the count, the file alone,
    // and nothing beside it.
    const std::string before = e2e::ReadFile(out);
    struct stat was
    {};
    stat(out.c_str(), &was);
    const auto same = e2e::Run(m.Path(), {"-s", "-i", out, "-f", "ZZZZ", "-r", "Y", "-l", "/dev/stdout", out},
                               {.captureStdout = true, .captureStderr = true});
    EXPECT_EQ(same.exitCode, 0) << same.stderrText;
    EXPECT_NE(same.stdoutText.find("Replace count =0"), std::string::npos) << same.stdoutText;
    EXPECT_TRUE(e2e::ReadFile(out) == before);
    struct stat is
    {};
    stat(out.c_str(), &is);
    EXPECT_EQ(is.st_ino, was.st_ino);
    EXPECT_EQ(is.st_ctim.tv_nsec, was.st_ctim.tv_nsec);
    EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Images, FullDisk,
                         testing::Values(Image{"ext4", "48M"}, Image{"xfs", "320M"}, Image{"btrfs", "128M"},
                                         Image{"tmpfs", "8M"}),
                         [](const testing::TestParamInfo<Image>& i) { return std::string(i.param.type); });

INSTANTIATE_TEST_SUITE_P(Images, OnFileSystem, testing::Values("ext4", "xfs", "btrfs"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// Sets or clears a directory's append-only flag; FALSE where it cannot be set.
bool SetAppendOnly(const std::string& path, bool on)
{
    return std::system(("chattr " + std::string(on ? "+a " : "-a ") + path + " 2>/dev/null").c_str()) == 0;
}

// In an append-only directory nothing named can be removed or renamed again: a new output takes its
// name straight from its unnamed temporary file, and an existing one is refused, untouched, with
// nothing left behind either way.
TEST(AppendOnlyFolder, NewOutputLinkedExistingRefusedNothingLeft)
{
    Mounted m("ext4");
    if (!m.Why().empty())
        GTEST_SKIP() << m.Why();
    const std::string folder = m.Path() + "/kept";
    fs::create_directories(folder);
    e2e::WriteFile(m.Path() + "/in.txt", "abc");
    e2e::WriteFile(folder + "/old.txt", "earlier");
    if (!SetAppendOnly(folder, true))
        GTEST_SKIP() << "chattr +a cannot be set here";
    const auto added = e2e::Run(m.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "kept/new.txt"});
    const auto refused =
        e2e::Run(m.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "kept/old.txt"}, {.captureStderr = true});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::string newContent = e2e::ReadFile(folder + "/new.txt");
    const std::string oldContent = e2e::ReadFile(folder + "/old.txt");
    SetAppendOnly(folder, false);
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.stderrText,
              "strindle: cannot replace output 'kept/old.txt': its directory is append-only, where "
              "nothing written could be removed again; output unchanged\n");
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt", "old.txt"}));
    EXPECT_EQ(newContent, "aBc");
    EXPECT_EQ(oldContent, "earlier");
}

}   // namespace
