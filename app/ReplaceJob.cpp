// CReplaceJob: the run's steps, its failure paths and the run log.
#include "ReplaceJob.h"
#include "Platform.h"
#include "CStagedFile.h"
#include "PageBuffer.h"
#include "Replacer.h"
#include "StagingSystem.h"
#include <cinttypes>
#include <cstring>

namespace {

constexpr UINT kReadSize = 1024 * 1024;

// Feeds the engine's output to the staged output file. Where the input is sparse, zeros go out as
// holes: the gaps the engine reports, and from the first of them on, runs of zeros around and
// within what it writes.
class StagedSink : public strindle::OutputSink
{
public:
    explicit StagedSink(CStagedFile& file) : m_file(file) {}
    void Write(const unsigned char* data, size_t len) override
    {
        m_file.Change();
        Put(data, len);
    }
    // Where the output holds the input's bytes already (a clone of it, or the input itself
    // before the first change), unchanged spans are not written.
    void Pass(const unsigned char* data, size_t len) override
    {
        if (!m_file.PassUnchanged(len))
            Put(data, len);
    }
    // Once the input shows a hole, the output keeps holes wherever it can; an output that keeps
    // none (a pipe, a device) gets the zeros.
    void Hole(uint64_t len) override
    {
        if (m_file.SkipHole(len))
            m_bHoles = TRUE;
        else
            OutputSink::Hole(len);
    }

private:
    static constexpr size_t kHoleSize = 4096;

    void Put(const unsigned char* data, size_t len)
    {
        if (!m_bHoles)
            return WriteData(data, len);
        size_t i = 0;
        while (i < len) {
            // Zeros that start or end a write, or fill a block, become a hole.
            const size_t zeros = LeadingZeros(data + i, len - i);
            if (zeros > 0 && (i == 0 || i + zeros == len || zeros >= kHoleSize)) {
                if (!m_file.SkipHole(zeros))
                    WriteData(data + i, zeros);
                i += zeros;
                continue;
            }
            size_t j = i + zeros;
            for (;;) {
                const void* zero = std::memchr(data + j, 0, len - j);
                j = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - data) : len;
                const size_t run = j < len ? LeadingZeros(data + j, len - j) : 0;
                if (j == len || run >= kHoleSize || j + run == len)
                    break;
                j += run;
            }
            WriteData(data + i, j - i);
            i = j;
        }
    }
    static size_t LeadingZeros(const unsigned char* p, size_t len)
    {
        size_t i = 0;
        while (i < len && p[i] == 0)
            ++i;
        return i;
    }
    void WriteData(const unsigned char* data, size_t len)
    {
        while (len > 0) {
            const UINT n = len > 0x40000000 ? 0x40000000u : static_cast<UINT>(len);
            m_file.Write(data, n);
            data += n;
            len -= n;
        }
    }

    CStagedFile& m_file;
    BOOL m_bHoles = FALSE;
};

// A name as the log shows it: as typed, in the system's bytes.
CString LogName(const CString& strName)
{
    CString strBytes;
    AfxCodePageBytes(strName, strBytes);
    return strBytes;
}

CString ErrorLine(const char* pszWhat, const CString& strFile)
{
    return "ERROR=Failed to " + CString(pszWhat) + " file [" + LogName(strFile) + "]\r\n";
}

// A failed read of the input, told apart from the output's failures.
struct InputError
{
    int nOsError;
};

// Where the input's data lies: a sparse file's holes are skipped, not read. A find string never
// holds a zero byte where it comes from the command line; one that does could match inside a
// hole, so then every byte is read.
struct InputExtents
{
    InputExtents(const CString& strFind, ULONGLONG nStart)
        : bSparse(strFind.View().find('\0') == std::string_view::npos), nEnd(nStart), nPos(nStart), nFrom(nStart)
    {
    }
    BOOL bSparse;
    ULONGLONG nEnd;                  // the end of the data extent being read; the first read looks it up
    ULONGLONG nPos;                  // the next byte to read
    ULONGLONG nFrom;                 // where the input stood when the run began (a descriptor read from before)
    const CFile* pClone = nullptr;   // the output's clone of the input, read instead while it lasts
};

// Reads the next piece of input into buffer, moving past a hole first: nGap is then its length.
// Reads from pClone, the output's clone of the input, where there is one: what the output keeps
// of the clone unwritten is then exactly what was searched, whatever happens to the input. Where
// the clone is gone, reading goes on from the input itself. Returns 0 at the end of the input;
// throws InputError.
UINT ReadPiece(CFile& file, const CFile* pClone, InputExtents& in, unsigned char* buffer, ULONGLONG& nGap)
{
    nGap = 0;
    try {
        if (in.pClone && !pClone)
            file.Seek(static_cast<LONGLONG>(in.nPos), CFile::begin);
        in.pClone = pClone;
        const CFile& from = pClone ? *pClone : file;
        if (in.bSparse && in.nPos == in.nEnd) {
            ULONGLONG nStart, nEnd;
            ULONGLONG nNext, nNextEnd;
            if (!from.GetDataExtent(in.nPos, nStart, nEnd)) {
                in.bSparse = FALSE;   // the holes cannot be told: every byte is read from here
            } else if (in.nPos == in.nFrom && nStart == in.nFrom && from.GetDataExtent(nEnd, nNext, nNextEnd) &&
                       nNext == nEnd) {
                in.bSparse = FALSE;   // one run of data and no hole: read as any file is
            } else {
                if (nStart > in.nPos) {
                    nGap = nStart - in.nPos;
                    if (!pClone)
                        file.Seek(static_cast<LONGLONG>(nStart), CFile::begin);
                }
                in.nPos = nStart;
                in.nEnd = nEnd;
                if (nStart == nEnd)
                    return 0;
            }
        }
        const ULONGLONG nLeft = in.bSparse ? in.nEnd - in.nPos : kReadSize;
        const UINT nWant = nLeft < kReadSize ? static_cast<UINT>(nLeft) : kReadSize;
        const UINT nRead = pClone ? pClone->ReadAt(buffer, nWant, in.nPos) : file.Read(buffer, nWant);
        CPlatform::Get().ProgressRead(nRead);
        in.nPos += nRead;
        if (nRead == 0 && in.bSparse && in.nPos < in.nEnd)
            in.bSparse = FALSE;   // cut short under us: its end is where reading ends
        return nRead;
    } catch (const CFileException& e) {
        throw InputError{static_cast<int>(e.m_lOsError)};
    }
}

// Reads the next piece of input into buffer; at a hole, tells the engine of it (which writes the
// output, so a failure there is the output's) and moves on to the data after it. Returns 0 at
// the end of the input; throws InputError, or CFileException for the output.
UINT ReadNext(CFile& file, const CStagedFile& output, InputExtents& in, strindle::Replacer& replacer,
              unsigned char* buffer)
{
    ULONGLONG nGap = 0;
    const UINT nRead = ReadPiece(file, output.GetSharedSource(), in, buffer, nGap);
    if (nGap > 0)
        replacer.Gap(nGap);
    return nRead;
}

// TRUE when log leads to the input: the open input itself, or the file its name leads to.
BOOL IsInput(const staging::Target& log, const CString& strInputFile, const CFile* pInput)
{
    if (pInput)
        return staging::IsSameFile(log, *pInput);
    staging::Target input;
    return staging::Resolve(strInputFile, input) == 0 && staging::IsSameFile(log, input);
}

// Opens the file target leads to for a plain write, as the run log is written: created, or cut to
// nothing, through what Resolve found.
int OpenPlain(staging::Target& target)
{
    switch (target.kind) {
    case staging::Kind::missing: return staging::CreateMissing(target);
    case staging::Kind::directory: return staging::kErrorIsDirectory;
    case staging::Kind::regular:
        if (const int err = staging::OpenExisting(target))
            return err;
        try {
            target.node.SetLength(0);
        } catch (const CFileException& e) {
            return static_cast<int>(e.m_lOsError);
        }
        return 0;
    default: return staging::OpenExisting(target);
    }
}

}   // namespace

// The run log closes with its file object.
CReplaceJob::~CReplaceJob() = default;

void CReplaceJob::LogLine(const CString& strLine)
{
    if (!m_bLogOpen)
        return;
    try {
        m_fileLog.Write(strLine.GetString(), static_cast<UINT>(strLine.GetLength()));
    } catch (const CFileException& e) {
        // A log that cannot be written must not stop the run it reports on; it is said once.
        if (!m_bLogFailed)
            CPlatform::Get().ReportFailure(afxCannotWriteLog, m_fileLog.GetFilePath(), static_cast<int>(e.m_lOsError),
                                           afxGoingOnWithoutLog);
        m_bLogFailed = TRUE;
    }
}

int CReplaceJob::OpenLog(const CReplaceParams& params, const CFile* pInput, const staging::Target& output)
{
    m_bLogOpen = FALSE;
    m_bLogFailed = FALSE;
    if (params.strLogFile.IsEmpty())
        return resultDone;
    staging::Target log;
    log.bWithoutWaiting = TRUE;   // a FIFO nothing reads must not hold the run
    log.bThroughDangling = TRUE;
    int err = staging::Resolve(params.strLogFile, log);
    // A log that is the input or the output would destroy it before it is read or written.
    if (err == 0 && log.kind != staging::Kind::missing && IsInput(log, params.strInputFile, pInput)) {
        CPlatform::Get().ReportFailure(afxLogIsInput, params.strLogFile, 0, afxInputUnchanged);
        return resultInputOpen;
    }
    // A character device (a terminal, /dev/null) takes both, as a shell's 2>&1 gives it both.
    if (err == 0 && staging::IsSameFile(log, output) && !(log.bCharacterDevice && output.bCharacterDevice)) {
        CPlatform::Get().ReportFailure(afxLogIsOutput, params.strLogFile, 0, afxOutputUnchanged);
        return resultOutputOpen;
    }
    if (err == 0)
        err = OpenPlain(log);
    if (err == 0) {
        m_fileLog.Attach(log.node.Detach(), params.strLogFile);
        m_bLogOpen = TRUE;
    } else if (log.bPlantedSymlink) {
        CPlatform::Get().ReportFailure(afxPlantedSymlink, params.strLogFile, 0, afxLogSymlinkRefused);
    } else if (log.bOthersFile) {
        CPlatform::Get().ReportFailure(afxOthersFile, params.strLogFile, 0, afxOthersLogRefused);
    } else if (log.bNoReader) {
        CPlatform::Get().ReportFailure(afxCannotCreateLog, params.strLogFile, 0, afxLogNotRead);
    } else {
        CPlatform::Get().ReportFailure(afxCannotCreateLog, params.strLogFile, err, afxGoingOnWithoutLog);
    }
    return resultDone;
}

int CReplaceJob::Run(CReplaceParams params)
{
    // The output reports where the job does.
    OutputSetReport(CPlatform::Get());
    // The strings as the system's bytes; one it cannot hold exactly is not used at all.
    const BOOL bReplaceHeld = AfxCodePageBytes(params.strReplaceString, params.strReplaceString);
    const BOOL bFindHeld = AfxCodePageBytes(params.strFindString, params.strFindString);
    if (!bReplaceHeld || !bFindHeld)
        return RefuseString(params, bReplaceHeld ? "FindString" : "ReplaceString");
    // Opening the input changes nothing; it tells whether the log would be the input.
    CFile fileInput;
    CFileException inputError;
    const BOOL bInputOpen = fileInput.Open(params.strInputFile, CFile::modeRead | CFile::shareDenyRead, &inputError);
    CStagedFile fileOutput;
    fileOutput.Resolve(params.strOutputFile);
    if (const int nRefused = OpenLog(params, bInputOpen ? &fileInput : nullptr, fileOutput.GetTarget()))
        return nRefused;
    LogHeader(params);

    if (!bInputOpen) {
        staging::Target input;
        if (staging::Resolve(params.strInputFile, input) != 0 && input.bPlantedSymlink)
            CPlatform::Get().ReportFailure(afxPlantedSymlink, params.strInputFile, 0, afxInputSymlinkRefused);
        else
            CPlatform::Get().ReportFailure(afxCannotOpenInput, params.strInputFile,
                                           static_cast<int>(inputError.m_lOsError));
        LogLine(ErrorLine("open", params.strInputFile));
        return resultInputOpen;
    }
    if (!fileOutput.Open(&fileInput)) {
        LogLine(ErrorLine("open", params.strOutputFile));
        return resultOutputOpen;
    }
    uint64_t nCount = 0;
    if (const int nFailed = Stream(fileInput, fileOutput, params, nCount))
        return nFailed;
    fileInput.Abort();
    return Complete(fileOutput, params, nCount);
}

int CReplaceJob::RefuseString(const CReplaceParams& params, const char* pszKey)
{
    // Neither input nor output is opened; the log, looked up as in any run, says which string.
    CStagedFile fileOutput;
    fileOutput.Resolve(params.strOutputFile);
    if (const int nRefused = OpenLog(params, nullptr, fileOutput.GetTarget()))
        return nRefused;
    LogHeader(params);
    LogLine("ERROR=Failed to convert string [" + CString(pszKey) + "]\r\n");
    return resultStringUnusable;
}

int CReplaceJob::Complete(CStagedFile& fileOutput, const CReplaceParams& params, uint64_t nCount)
{
    // A file that would come out as it went in is left alone: same file, same times.
    const CStagedFile::Error error =
        fileOutput.IsUntouched() ? (fileOutput.Abort(), CStagedFile::errorNone) : fileOutput.Commit();
    switch (error) {
    case CStagedFile::errorWrite: LogLine(ErrorLine("write", params.strOutputFile)); return resultOutputWrite;
    case CStagedFile::errorOpen: LogLine(ErrorLine("open", params.strOutputFile)); return resultOutputOpen;
    case CStagedFile::errorNone:
    case CStagedFile::errorDurable: break;
    }
    CString strCount;
    strCount.Format("Replace count =%" PRIu64 "\r\n", nCount);
    LogLine(strCount);
    return error == CStagedFile::errorDurable ? resultNotDurable : resultDone;
}

void CReplaceJob::LogHeader(const CReplaceParams& params)
{
    if (params.strLogFile.IsEmpty())
        return;
    LogLine("[LOG]\r\n");
    LogLine("InputFile=" + LogName(params.strInputFile) + "\r\n");
    LogLine("OutputFile=" + LogName(params.strOutputFile) + "\r\n");
    LogLine("ReplaceString=" + params.strReplaceString + "\r\n");
    LogLine("FindString=" + params.strFindString + "\r\n");
}

int CReplaceJob::Stream(CFile& fileInput, CStagedFile& fileOutput, const CReplaceParams& params, uint64_t& nCount)
{
    // Unchanged spans stay shared with the input where the file system can: all of them when
    // the content keeps its offsets, those before the first change otherwise. Not where the
    // content starts further in than the input's first byte.
    const ULONGLONG nStart = AfxStartOf(fileInput);
    if (nStart == 0)
        fileOutput.ShareFrom(fileInput, params.strFindString.GetLength() == params.strReplaceString.GetLength());
    StagedSink sink(fileOutput);
    strindle::Replacer replacer(params.strFindString.View(), params.strReplaceString.View(), sink);
    CPageBuffer buffer(kReadSize);
    InputExtents extents(params.strFindString, nStart);
    // Every file of the run is open now: whether a progress line may show is known.
    CPlatform::Get().ProgressStart(fileInput);
    struct ProgressEnd
    {
        ~ProgressEnd() { CPlatform::Get().ProgressEnd(); }
    } progressEnd;
    try {
        for (;;) {
            const UINT nRead = ReadNext(fileInput, fileOutput, extents, replacer, buffer.get());
            if (nRead == 0)
                break;
            replacer.FeedInPlace(buffer.get(), nRead);
        }
        replacer.Finish();
    } catch (const InputError& e) {
        CPlatform::Get().ReportFailure(afxCannotReadInput, params.strInputFile, e.nOsError, afxOutputUnchanged);
        LogLine(ErrorLine("read", params.strInputFile));
        return resultInputRead;
    } catch (const CFileException& e) {
        CPlatform::Get().ReportFailure(afxCannotWriteOutput, params.strOutputFile, static_cast<int>(e.m_lOsError));
        LogLine(ErrorLine("write", params.strOutputFile));
        return resultOutputWrite;
    } catch (const CStagedFile::CNotStaged&) {
        LogLine(ErrorLine("open", params.strOutputFile));
        return resultOutputOpen;
    }
    nCount = replacer.Count();
    return resultDone;
}

namespace {

// Takes the engine's output and keeps none of it: a dry run only counts.
class DiscardingSink : public strindle::OutputSink
{
public:
    void Write(const unsigned char* /*data*/, size_t /*len*/) override {}
    void Hole(uint64_t /*len*/) override {}
};

}   // namespace

int CReplaceJob::CountMatches(const CString& strInputFile, const CString& strFindString, uint64_t& nCount)
{
    CString strFind;
    if (!AfxCodePageBytes(strFindString, strFind))
        return resultStringUnusable;
    CFile fileInput;
    CFileException inputError;
    if (!fileInput.Open(strInputFile, CFile::modeRead | CFile::shareDenyNone, &inputError)) {
        staging::Target input;
        if (staging::Resolve(strInputFile, input) != 0 && input.bPlantedSymlink)
            CPlatform::Get().ReportFailure(afxPlantedSymlink, strInputFile, 0, afxInputSymlinkRefused);
        else
            CPlatform::Get().ReportFailure(afxCannotOpenInput, strInputFile, static_cast<int>(inputError.m_lOsError));
        return resultInputOpen;
    }
    DiscardingSink sink;
    // The count does not depend on the replacement: an empty one (never a null one) stands in.
    strindle::Replacer replacer(strFind.View(), std::string_view(""), sink);
    CPageBuffer buffer(kReadSize);
    InputExtents extents(strFind, AfxStartOf(fileInput));
    CPlatform::Get().ProgressStart(fileInput);
    try {
        for (;;) {
            ULONGLONG nGap = 0;
            const UINT nRead = ReadPiece(fileInput, nullptr, extents, buffer.get(), nGap);
            if (nGap > 0)
                replacer.Gap(nGap);
            if (nRead == 0)
                break;
            replacer.FeedInPlace(buffer.get(), nRead);
        }
        replacer.Finish();
    } catch (const InputError& e) {
        CPlatform::Get().ProgressEnd();
        CPlatform::Get().ReportFailure(afxCannotReadInput, strInputFile, e.nOsError);
        return resultInputRead;
    }
    CPlatform::Get().ProgressEnd();
    nCount = replacer.Count();
    return resultDone;
}
