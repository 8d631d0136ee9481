// map_bench: one replacement from a file to a new file, the input taken either as the program takes
// it today (CFile::Read into a buffer, the engine's output written with CFile::Write) or from
// bounded mapped windows of the input (no read copy), its unchanged spans sent with
// copy_file_range. bench/map times the modes against each other and against `cat`.
//
//     map_bench MODE IN OUT FIND REPLACEMENT [WINDOW_MIB]
//
// MODE: read      1 MiB reads, every output byte written (the program's path today)
//       map       windows mapped one at a time (8 MiB by default), unchanged spans of 64 KiB and
//                 more by copy_file_range, the rest written
//       map-write the same windows, every output byte written (what the mapping alone gives)
//       map-fill  as map, each window's pages mapped in advance (MAP_POPULATE), which for a
//                 private writable window copies every page
//       map-ro    as map, the windows shared and read-only (a same-length replacement then
//                 goes through the engine's copy, Feed)
//       map-ro-fill  as map-ro, each window's pages mapped in advance
// Exits 0, or 1 with a line on standard error.
#include "CFile.h"
#include "Replacer.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kReadSize = 1024 * 1024;
constexpr size_t kFeedSize = 1024 * 1024;   // a window goes to the engine in pieces of this size

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "map_bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void WriteAll(int fd, const unsigned char* p, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("write");
        p += n;
        len -= static_cast<size_t>(n);
    }
}

// Today's sink: every byte through CFile::Write.
class FileSink : public strindle::OutputSink
{
public:
    explicit FileSink(CFile& file) : m_file(file) {}
    void Write(const unsigned char* data, size_t len) override { m_file.Write(data, static_cast<UINT>(len)); }

private:
    CFile& m_file;
};

// The mapped sink: a span that lies in the current window and holds the input's own bytes goes
// from the input to the output by copy_file_range; anything else is written.
class MappedSink : public strindle::OutputSink
{
public:
    MappedSink(int in, int out, bool copyRange) : m_in(in), m_out(out), m_bCopyRange(copyRange) {}
    void SetWindow(const unsigned char* base, size_t len, off_t offset)
    {
        m_base = base;
        m_len = len;
        m_offset = offset;
    }
    // A strategy that patches in place patches a whole piece before it emits any of it: a span of
    // the window is the input's own while the count has not moved since the piece went in. A
    // strategy that does not (nullptr) never changes the window.
    void SetCleanWhile(const strindle::Replacer* patching)
    {
        m_pPatching = patching;
        m_nCountBefore = patching ? patching->Count() : 0;
    }
    void Write(const unsigned char* data, size_t len) override
    {
        if (m_bCopyRange && Clean() && data >= m_base && data + len <= m_base + m_len) {
            off_t from = m_offset + (data - m_base);
            size_t left = len;
            while (left > 0) {
                const ssize_t n = ::copy_file_range(m_in, &from, m_out, nullptr, left, 0);
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                    m_bCopyRange = false;   // across file systems: written from here on
                    break;
                }
                if (n <= 0)
                    Fail("copy_file_range");
                left -= static_cast<size_t>(n);
                ++m_nRanges;
            }
            if (left == 0)
                return;
            data += len - left;
            len = left;
        }
        WriteAll(m_out, data, len);
    }
    unsigned long Ranges() const { return m_nRanges; }

private:
    bool Clean() const { return !m_pPatching || m_pPatching->Count() == m_nCountBefore; }

    int m_in, m_out;
    bool m_bCopyRange;
    const strindle::Replacer* m_pPatching = nullptr;
    uint64_t m_nCountBefore = 0;
    const unsigned char* m_base = nullptr;
    size_t m_len = 0;
    off_t m_offset = 0;
    unsigned long m_nRanges = 0;
};

int RunRead(const char* in, const char* out, const std::string& find, const std::string& rep)
{
    CFile input, output;
    CFileException error;
    if (!input.Open(in, CFile::modeRead | CFile::shareDenyWrite, &error))
        Fail("open input");
    // CFile opens existing files only: the output is created empty first.
    const int created = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (created < 0)
        Fail("create output");
    ::close(created);
    if (!output.Open(out, CFile::modeWrite, &error))
        Fail("open output");
    FileSink sink(output);
    strindle::Replacer replacer(find, rep, sink);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadSize]);
    for (;;) {
        const UINT n = input.Read(buffer.get(), kReadSize);
        if (n == 0)
            break;
        replacer.FeedInPlace(buffer.get(), n);
    }
    replacer.Finish();
    output.Close();
    std::fprintf(stderr, "read: %llu replacements\n", static_cast<unsigned long long>(replacer.Count()));
    return 0;
}

int RunMapped(const char* in, const char* out, const std::string& find, const std::string& rep, size_t window,
              bool copyRange, bool populate, bool readOnly)
{
    const int fdIn = ::open(in, O_RDONLY | O_CLOEXEC);
    if (fdIn < 0)
        Fail("open input");
    const int fdOut = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fdOut < 0)
        Fail("open output");
    struct stat st;
    if (::fstat(fdIn, &st) != 0)
        Fail("fstat");
    MappedSink sink(fdIn, fdOut, copyRange);
    strindle::Replacer replacer(find, rep, sink);
    const off_t size = st.st_size;
    // Private and writable, so that a same-length replacement patches its own copy of a page.
    // (Mapped in advance, a private writable window would copy every page: read-only it does not.)
    const int flags = (readOnly ? MAP_SHARED : MAP_PRIVATE) | (populate ? MAP_POPULATE : 0);
    const int prot = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    for (off_t at = 0; at < size; at += static_cast<off_t>(window)) {
        const size_t len = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(window), size - at));
        void* map = ::mmap(nullptr, len, prot, flags, fdIn, at);
        if (map == MAP_FAILED)
            Fail("mmap");
        ::madvise(map, len, MADV_SEQUENTIAL);
        auto* base = static_cast<unsigned char*>(map);
        sink.SetWindow(base, len, at);
        for (size_t i = 0; i < len; i += kFeedSize) {
            const size_t piece = std::min(kFeedSize, len - i);
            if (readOnly) {
                sink.SetCleanWhile(nullptr);   // Feed patches a copy, never the window
                replacer.Feed(base + i, piece);
                continue;
            }
            sink.SetCleanWhile(replacer.PatchesInPlace() ? &replacer : nullptr);
            replacer.FeedInPlace(base + i, piece);
        }
        sink.SetWindow(nullptr, 0, 0);
        if (::munmap(map, len) != 0)
            Fail("munmap");
    }
    replacer.Finish();
    if (::close(fdOut) != 0)
        Fail("close");
    ::close(fdIn);
    std::fprintf(stderr, "map: %llu replacements, %lu copy ranges\n", static_cast<unsigned long long>(replacer.Count()),
                 sink.Ranges());
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || argc > 7) {
        std::fprintf(
            stderr,
            "usage: map_bench read|map|map-write|map-fill|map-ro|map-ro-fill IN OUT FIND REPLACEMENT [WINDOW_MIB]\n");
        return 1;
    }
    const std::string mode = argv[1];
    const std::string find = argv[4], rep = argv[5];
    const size_t window = (argc == 7 ? std::stoul(argv[6]) : 8) * 1024 * 1024;
    if (mode == "read")
        return RunRead(argv[2], argv[3], find, rep);
    if (mode == "map" || mode == "map-write" || mode == "map-fill" || mode == "map-ro" || mode == "map-ro-fill")
        return RunMapped(argv[2], argv[3], find, rep, window, mode != "map-write", mode.ends_with("fill"),
                         mode.starts_with("map-ro"));
    std::fprintf(stderr, "map_bench: unknown mode %s\n", mode.c_str());
    return 1;
}
