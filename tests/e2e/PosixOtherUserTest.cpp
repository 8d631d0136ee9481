// The native build as another local user would attack it, and as the files of others stand: planted
// links for the log, directories with default access-control lists, files the caller may write but
// does not own, set-id files and capabilities, descriptor names, closed standard descriptors and
// bind-mounted files. Cases that set up other users' files need root and say so when skipped.
#include "Process.h"
#include "Runner.h"
#include "../support/RunLog.h"
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kNobody = 65534;
constexpr int kDaemon = 1;

#define NEEDS_ROOT()                                                                                                   \
    if (geteuid() != 0)                                                                                                \
    GTEST_SKIP() << "this case sets up other users' files, which needs root"

struct stat StatOf(const std::string& path)
{
    struct stat st
    {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The raw bytes of an extended attribute, or "(none)".
std::string Attribute(const std::string& path, const char* name)
{
    char value[65536];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

std::vector<std::string> Args(const std::string& out)
{
    return {"-s", "-i", "in.txt", "-f", "b", "-r", "B", out};
}

TEST(OtherUser, PlantedLinkAsLogIsNotFollowed)
{
    NEEDS_ROOT();
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "abc");
    e2e::WriteFile(dir / "secret.txt", "root only");
    fs::create_directories(dir / "st");
    chmod((dir / "st").c_str(), 01777);
    fs::create_symlink("../secret.txt", dir / "st/run.log");
    ASSERT_EQ(lchown((dir / "st/run.log").c_str(), kNobody, kNobody), 0);
    const auto r = e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "-l", "st/run.log", "out.txt"},
                            {.captureStderr = true});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(
        dir.Files(),
        (std::map<std::string, std::string>{
            {"in.txt", "abc"}, {"out.txt", "aBc"}, {"secret.txt", "root only"}, {"st/run.log", "-> ../secret.txt"}}));
    EXPECT_EQ(r.stderrText,
              "strindle: not following 'st/run.log': a symlink another user planted in a sticky directory; "
              "going on without a log\n");
}

// Another user plants something at the backup's name of the caller's output in a shared, sticky
// directory: a file, a symlink to the caller's private file, a FIFO, a directory, a hard link. It
// is said to be in the way, with no advice to restore from it, never opened or changed; an output
// that can take a new file is replaced all the same, one that must be written into is refused.
TEST(OtherUser, PlantedBackupNameIsNoBackup)
{
    NEEDS_ROOT();
    struct Row
    {
        const char* name;
        void (*plant)(const std::string& at);
    };
    const Row rows[] = {
        {"File", [](const std::string& at) { e2e::WriteFile(at, "the attacker's bytes"); }},
        {"SymlinkToASecret", [](const std::string& at) { fs::create_symlink("../secret.txt", at); }},
        {"Fifo", [](const std::string& at) { mkfifo(at.c_str(), 0666); }},
        {"Directory", [](const std::string& at) { fs::create_directories(at); }},
        {"HardLink",
         [](const std::string& at) {
             e2e::WriteFile(at + ".other", "the attacker's bytes");
             fs::create_hard_link(at + ".other", at);
         }},
    };
    for (const Row& row : rows)
        for (const bool writeInto : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (writeInto ? " written into" : " replaced"));
            e2e::TempDir dir;
            chmod(dir.Path().c_str(), 0755);
            fs::create_directories(dir / "st");
            chmod((dir / "st").c_str(), 01777);
            e2e::WriteFile(dir / "in.txt", "abc");
            e2e::WriteFile(dir / "secret.txt", "the caller's own");
            ASSERT_EQ(chown((dir / "secret.txt").c_str(), kNobody, kNobody), 0);
            chmod((dir / "secret.txt").c_str(), 0600);
            e2e::WriteFile(dir / "st/out.txt", "old");
            // The caller's own file is replaced; root's file that everyone may write is written into.
            if (!writeInto) {
                ASSERT_EQ(chown((dir / "st/out.txt").c_str(), kNobody, kNobody), 0);
            }
            chmod((dir / "st/out.txt").c_str(), writeInto ? 0666 : 0644);
            const std::string at = dir / "st/out.txt.strindle-backup";
            row.plant(at);
            ASSERT_EQ(lchown(at.c_str(), kDaemon, kDaemon), 0);
            const auto before = dir.Files();
            const struct stat planted = StatOf(at);
            const auto r = e2e::Run(dir.Path(), Args("st/out.txt"),
                                    {.timeoutSeconds = 20, .runAs = kNobody, .captureStderr = true});
            EXPECT_EQ(r.exitCode, writeInto ? 2 : 0);
            auto want = before;
            if (!writeInto)
                want["st/out.txt"] = "aBc";
            EXPECT_EQ(dir.Files(), want);
            const struct stat after = StatOf(at);
            EXPECT_EQ(after.st_ino, planted.st_ino);
            EXPECT_EQ(after.st_mode, planted.st_mode);
            EXPECT_NE(r.stderrText.find("strindle: a file named like a backup is in the way: "
                                        "'st/out.txt.strindle-backup' is no backup of output 'st/out.txt'"),
                      std::string::npos)
                << r.stderrText;
            EXPECT_EQ(r.stderrText.find("cat "), std::string::npos) << r.stderrText;
        }
}

// A new output gets exactly what a plain create in its directory gives; a replaced one keeps having
// no access-control list when it had none, whatever the directory's default entries.
TEST(OtherUser, FolderDefaultAccessControlList)
{
    e2e::TempDir dir;
    fs::create_directories(dir / "acl");
    e2e::WriteFile(dir / "in.txt", "abc");
    e2e::WriteFile(dir / "acl/private.txt", "old");
    chmod((dir / "acl/private.txt").c_str(), 0600);
    const std::string setfacl =
        "setfacl -d -m u:" + std::to_string(kNobody) + ":rw,o::- " + (dir / "acl") + " 2>/dev/null";
    if (std::system(setfacl.c_str()) != 0)
        GTEST_SKIP() << "no setfacl, or no access-control lists on this file system";
    const int plain = open((dir / "acl/plain.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(plain, 0);
    close(plain);
    e2e::Run(dir.Path(), Args("acl/new.txt"));
    e2e::Run(dir.Path(), Args("acl/private.txt"));
    EXPECT_EQ(e2e::ReadFile(dir / "acl/new.txt"), "aBc");
    EXPECT_EQ(StatOf(dir / "acl/new.txt").st_mode, StatOf(dir / "acl/plain.txt").st_mode);
    EXPECT_EQ(Attribute(dir / "acl/new.txt", "system.posix_acl_access"),
              Attribute(dir / "acl/plain.txt", "system.posix_acl_access"));
    EXPECT_EQ(e2e::ReadFile(dir / "acl/private.txt"), "aBc");
    EXPECT_EQ(StatOf(dir / "acl/private.txt").st_mode & 07777, 0600u);
    EXPECT_EQ(Attribute(dir / "acl/private.txt", "system.posix_acl_access"), "(none)");
}

// A group member who may write a file but not give it away writes into it: owner and group stay.
TEST(OtherUser, GroupWritableFileKeepsItsOwner)
{
    NEEDS_ROOT();
    e2e::TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    e2e::WriteFile(dir / "in.txt", "abc");
    e2e::WriteFile(dir / "out.txt", "old");
    ASSERT_EQ(chown((dir / "out.txt").c_str(), kDaemon, kNobody), 0);
    chmod((dir / "out.txt").c_str(), 0660);
    chmod((dir / "in.txt").c_str(), 0644);
    const auto r = e2e::Run(dir.Path(), Args("out.txt"), {.runAs = kNobody});
    EXPECT_EQ(r.exitCode, 0);
    const struct stat st = StatOf(dir / "out.txt");
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(kDaemon));
    EXPECT_EQ(st.st_gid, static_cast<gid_t>(kNobody));
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(e2e::ReadFile(dir / "out.txt"), "aBc");
}

// Set-user-id goes as a plain write by its unprivileged owner drops it, and stays for root; file
// capabilities go for everyone, as the kernel drops them on any write.
TEST(OtherUser, PrivilegesDroppedAsAPlainWriteDropsThem)
{
    NEEDS_ROOT();
    e2e::TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    e2e::WriteFile(dir / "in.txt", "abc");
    for (const char* name : {"nobody.txt", "root.txt", "cap.txt"}) {
        e2e::WriteFile(dir / name, "old");
        chmod((dir / name).c_str(), 06755);
    }
    ASSERT_EQ(chown((dir / "nobody.txt").c_str(), kNobody, kNobody), 0);
    chmod((dir / "nobody.txt").c_str(), 06755);
    vfs_cap_data cap{};
    cap.magic_etc = VFS_CAP_REVISION_2;
    cap.data[0].permitted = 1u << CAP_NET_RAW;
    const bool caps = setxattr((dir / "cap.txt").c_str(), "security.capability", &cap, XATTR_CAPS_SZ_2, 0) == 0;
    e2e::Run(dir.Path(), Args("nobody.txt"), {.runAs = kNobody});
    e2e::Run(dir.Path(), Args("root.txt"));
    e2e::Run(dir.Path(), Args("cap.txt"));
    EXPECT_EQ(StatOf(dir / "nobody.txt").st_mode & 07777, 0755u);
    EXPECT_EQ(StatOf(dir / "root.txt").st_mode & 07777, 06755u);
    EXPECT_EQ(e2e::ReadFile(dir / "nobody.txt"), "aBc");
    if (!caps)
        GTEST_SKIP() << "this file system takes no security.capability attribute: capabilities not checked";
    EXPECT_EQ(Attribute(dir / "cap.txt", "security.capability"), "(none)");
}

// Names of the run's own descriptors write to the descriptor, where it stands: nothing before it
// is lost, and appending stays appending.
TEST(OtherUser, DescriptorNamesWriteToTheDescriptor)
{
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        e2e::TempDir dir;
        e2e::WriteFile(dir / "in.txt", "abc");
        e2e::WriteFile(dir / "app.log", "earlier\n");
        int fd = open((dir / "app.log").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        e2e::Wait(e2e::Start(dir.Path(), Args(name), {.stdoutFd = fd}));
        close(fd);
        EXPECT_EQ(e2e::ReadFile(dir / "app.log"), "earlier\naBc");
        // (echo a; strindle ... /dev/stdout; echo b) > f
        fd = open((dir / "f.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(write(fd, "a", 1), 1);
        e2e::Wait(e2e::Start(dir.Path(), Args(name), {.stdoutFd = fd}));
        ASSERT_EQ(write(fd, "b", 1), 1);
        close(fd);
        EXPECT_EQ(e2e::ReadFile(dir / "f.txt"), "aaBcb");
    }
}

// With standard error closed, the log does not take its place: our messages never land in it.
TEST(OtherUser, ClosedStandardErrorKeepsTheLogClean)
{
    e2e::TempDir dir;
    const auto r =
        e2e::Wait(e2e::Start(dir.Path(), {"-s", "-i", "missing.txt", "-f", "b", "-r", "B", "-l", "run.log", "out.txt"},
                             {.closeStderr = true}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(dir.Files(),
              (std::map<std::string, std::string>{
                  {"run.log", RunLog("missing.txt", "out.txt", "B", "b", "ERROR=Failed to open file [missing.txt]")}}));
}

// A file that is itself a mount point (as containers bind-mount /etc/hosts) cannot be renamed
// over: its content is written into it, in place too, and the mount stays.
TEST(OtherUser, BindMountedFileIsWrittenIntoItself)
{
    NEEDS_ROOT();
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "a separate output");
        e2e::TempDir dir;
        e2e::WriteFile(dir / "in.txt", "abc");
        e2e::WriteFile(dir / "hosts.src", "a b c");
        e2e::WriteFile(dir / "hosts", "");
        if (mount((dir / "hosts.src").c_str(), (dir / "hosts").c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount here";
        const auto r = e2e::Run(dir.Path(),
                                inPlace ? std::vector<std::string>{"-s", "-i", "hosts", "-f", "b", "-r", "B", "hosts"}
                                        : Args("hosts"),
                                {.captureStderr = true});
        const std::string got = e2e::ReadFile(dir / "hosts");
        umount((dir / "hosts").c_str());
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(got, inPlace ? "a B c" : "aBc");
        EXPECT_EQ(e2e::ReadFile(dir / "hosts.src"), got);
    }
}

// Extended attributes larger than any fixed buffer are copied whole: on a tmpfs where the
// directory's own file system keeps no such attributes.
TEST(OtherUser, LargeExtendedAttributesAreKept)
{
    e2e::TempDir dir;
    const std::string big(12000, 'x');
    const auto name = [](int i) { return "user.a-rather-long-attribute-name-to-fill-the-list-" + std::to_string(i); };
    // Sets them on path; FALSE where the file system refuses them.
    const auto set = [&](const std::string& path) {
        e2e::WriteFile(path, "old");
        if (setxattr(path.c_str(), "user.big", big.data(), big.size(), 0) != 0)
            return false;
        for (int i = 0; i < 300; ++i)
            if (setxattr(path.c_str(), name(i).c_str(), "v", 1, 0) != 0)
                return false;
        return true;
    };
    std::string folder = dir.Path();
    if (!set(dir / "out.txt")) {
        fs::remove(dir / "out.txt");
        fs::create_directories(dir / "fs");
        if (mount("tmpfs", (dir / "fs").c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "this file system keeps no large attributes, and no tmpfs can be mounted here";
        folder = dir / "fs";
        if (!set(folder + "/out.txt")) {
            umount((dir / "fs").c_str());
            GTEST_SKIP() << "neither this file system nor tmpfs keeps large attributes";
        }
    }
    e2e::WriteFile(folder + "/in.txt", "abc");
    const auto r = e2e::Run(folder, Args("out.txt"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(e2e::ReadFile(folder + "/out.txt"), "aBc");
    EXPECT_EQ(Attribute(folder + "/out.txt", "user.big"), big);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(Attribute(folder + "/out.txt", name(i).c_str()), "v");
    if (folder != dir.Path())
        umount(folder.c_str());
}

}   // namespace
