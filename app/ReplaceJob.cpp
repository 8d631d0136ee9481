// CReplaceJob: the run's steps, its failure paths and the run log.
#include "ReplaceJob.h"
#include "Platform.h"
#include "Output.h"
#include "PageBuffer.h"
#include "Replacer.h"
#include <cinttypes>

namespace {

constexpr UINT kReadSize = 1024 * 1024;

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
UINT ReadPiece(CFile& file, const CFile* pClone, InputExtents& in, unsigned char* buffer, ULONGLONG& nGap,
               CPlatform& platform)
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
        platform.ProgressRead(nRead);
        in.nPos += nRead;
        if (nRead == 0 && in.bSparse && in.nPos < in.nEnd)
            in.bSparse = FALSE;   // cut short under us: its end is where reading ends
        return nRead;
    } catch (const CFileException& e) {
        throw InputError{static_cast<int>(e.m_lOsError)};
    }
}

// Feeds the whole input to the engine, read from where output says, where there is one: at a
// hole, tells the engine of it (which writes the output, so a failure there is the output's) and
// moves on to the data after it. Throws InputError, or for the output CFileException and
// COutput::CNotStaged.
void FeedAll(CFile& file, const COutput* pOutput, InputExtents& in, strindle::Replacer& replacer, CPlatform& platform)
{
    CPageBuffer buffer(kReadSize);
    for (;;) {
        ULONGLONG nGap = 0;
        const UINT nRead =
            ReadPiece(file, pOutput ? pOutput->GetReadSource() : nullptr, in, buffer.get(), nGap, platform);
        if (nGap > 0)
            replacer.Gap(nGap);
        if (nRead == 0)
            break;
        replacer.FeedInPlace(buffer.get(), nRead);
    }
    replacer.Finish();
}

// The progress line of reading input, from the start of the reading to its end, however it ends.
struct ProgressLine
{
    ProgressLine(CPlatform& platform, const CFile& input) : m_platform(platform) { m_platform.ProgressStart(input); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { m_platform.ProgressEnd(); }

    CPlatform& m_platform;
};

}   // namespace

CReplaceJob::CReplaceJob() : CReplaceJob(CPlatform::Get())
{
}

CReplaceJob::CReplaceJob(CPlatform& platform) : m_platform(platform), m_log(platform)
{
}

void CReplaceJob::ReportInputNotOpened(const CString& strInputFile, int nOsError)
{
    if (IsPlantedSymlink(strInputFile))
        m_platform.ReportFailure(afxPlantedSymlink, strInputFile, 0, afxInputSymlinkRefused);
    else
        m_platform.ReportFailure(afxCannotOpenInput, strInputFile, nOsError);
}

void CReplaceJob::LogLine(const CString& strLine)
{
    m_log.Write(strLine);
}

int CReplaceJob::OpenLog(const CReplaceParams& params, const CFile* pInput, const COutput& output)
{
    switch (m_log.Open(params.strLogFile, params.strInputFile, pInput, output)) {
    case COutputLog::refusedInput: return resultInputOpen;
    case COutputLog::refusedOutput: return resultOutputOpen;
    case COutputLog::refusedNone: break;
    }
    return resultDone;
}

int CReplaceJob::Run(CReplaceParams params)
{
    // The strings as the system's bytes; one it cannot hold exactly is not used at all.
    const BOOL bReplaceHeld = AfxCodePageBytes(params.strReplaceString, params.strReplaceString);
    const BOOL bFindHeld = AfxCodePageBytes(params.strFindString, params.strFindString);
    if (!bReplaceHeld || !bFindHeld)
        return RefuseString(params, bReplaceHeld ? "FindString" : "ReplaceString");
    // Opening the input changes nothing; it tells whether the log would be the input.
    CFile fileInput;
    CFileException inputError;
    const BOOL bInputOpen = fileInput.Open(params.strInputFile, CFile::modeRead | CFile::shareDenyRead, &inputError);
    COutput output(params.strOutputFile, m_platform);
    if (const int nRefused = OpenLog(params, bInputOpen ? &fileInput : nullptr, output))
        return nRefused;
    LogHeader(params);

    if (!bInputOpen) {
        ReportInputNotOpened(params.strInputFile, static_cast<int>(inputError.m_lOsError));
        LogLine(ErrorLine("open", params.strInputFile));
        return resultInputOpen;
    }
    // Where the input stands: the content starts there.
    const ULONGLONG nStart = AfxStartOf(fileInput);
    if (!output.Open(fileInput, nStart, params.strFindString.GetLength() == params.strReplaceString.GetLength())) {
        LogLine(ErrorLine("open", params.strOutputFile));
        return resultOutputOpen;
    }
    uint64_t nCount = 0;
    if (const int nFailed = Stream(fileInput, nStart, output, params, nCount))
        return nFailed;
    fileInput.Abort();
    return Complete(output, params, nCount);
}

int CReplaceJob::RefuseString(const CReplaceParams& params, const char* pszKey)
{
    // Neither input nor output is opened; the log, looked up as in any run, says which string.
    const COutput output(params.strOutputFile, m_platform);
    if (const int nRefused = OpenLog(params, nullptr, output))
        return nRefused;
    LogHeader(params);
    LogLine("ERROR=Failed to convert string [" + CString(pszKey) + "]\r\n");
    return resultStringUnusable;
}

int CReplaceJob::Complete(COutput& output, const CReplaceParams& params, uint64_t nCount)
{
    const COutput::Error error = output.Commit();
    switch (error) {
    case COutput::errorWrite: LogLine(ErrorLine("write", params.strOutputFile)); return resultOutputWrite;
    case COutput::errorOpen: LogLine(ErrorLine("open", params.strOutputFile)); return resultOutputOpen;
    case COutput::errorNone:
    case COutput::errorDurable: break;
    }
    CString strCount;
    strCount.Format("Replace count =%" PRIu64 "\r\n", nCount);
    LogLine(strCount);
    return error == COutput::errorDurable ? resultNotDurable : resultDone;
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

int CReplaceJob::Stream(CFile& fileInput, ULONGLONG nStart, COutput& output, const CReplaceParams& params,
                        uint64_t& nCount)
{
    strindle::Replacer replacer(params.strFindString.View(), params.strReplaceString.View(), output.Sink());
    InputExtents extents(params.strFindString, nStart);
    // Every file of the run is open now: whether a progress line may show is known.
    const ProgressLine progress(m_platform, fileInput);
    try {
        FeedAll(fileInput, &output, extents, replacer, m_platform);
    } catch (const InputError& e) {
        m_platform.ReportFailure(afxCannotReadInput, params.strInputFile, e.nOsError, afxOutputUnchanged);
        LogLine(ErrorLine("read", params.strInputFile));
        return resultInputRead;
    } catch (const CFileException& e) {
        m_platform.ReportFailure(afxCannotWriteOutput, params.strOutputFile, static_cast<int>(e.m_lOsError));
        LogLine(ErrorLine("write", params.strOutputFile));
        return resultOutputWrite;
    } catch (const COutput::CNotStaged&) {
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
        ReportInputNotOpened(strInputFile, static_cast<int>(inputError.m_lOsError));
        return resultInputOpen;
    }
    DiscardingSink sink;
    // The count does not depend on the replacement: an empty one (never a null one) stands in.
    strindle::Replacer replacer(strFind.View(), std::string_view(""), sink);
    InputExtents extents(strFind, AfxStartOf(fileInput));
    const ProgressLine progress(m_platform, fileInput);
    try {
        FeedAll(fileInput, nullptr, extents, replacer, m_platform);
    } catch (const InputError& e) {
        m_platform.ReportFailure(afxCannotReadInput, strInputFile, e.nOsError);
        return resultInputRead;
    }
    nCount = replacer.Count();
    return resultDone;
}
