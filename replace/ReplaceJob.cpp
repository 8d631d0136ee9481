// CReplaceJob: the run's steps, its failure paths and the run log.
#include "ReplaceJob.h"
#include "AfxReport.h"
#include "CStagedFile.h"
#include "Replacer.h"
#include "StagingSystem.h"
#include <cinttypes>
#include <memory>

namespace {

constexpr UINT kReadSize = 1024 * 1024;

// Feeds the engine's output to the staged output file.
class StagedSink : public strindle::OutputSink
{
public:
    explicit StagedSink(CStagedFile& file) : m_file(file) {}
    void Write(const unsigned char* data, size_t len) override
    {
        while (len > 0) {
            const UINT n = len > 0x40000000 ? 0x40000000u : static_cast<UINT>(len);
            m_file.Write(data, n);
            data += n;
            len -= n;
        }
    }

private:
    CStagedFile& m_file;
};

CString ErrorLine(const char* pszWhat, const CString& strFile)
{
    return "ERROR=Failed to " + CString(pszWhat) + " file [" + strFile + "]\r\n";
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
    case staging::Kind::missing:
        return staging::CreateMissing(target);
    case staging::Kind::folder:
        return staging::kErrorIsFolder;
    case staging::Kind::regular:
        if (const int err = staging::OpenExisting(target))
            return err;
        try {
            target.node.SetLength(0);
        } catch (const CFileException& e) {
            return static_cast<int>(e.m_lOsError);
        }
        return 0;
    default:
        return staging::OpenExisting(target);
    }
}

} // namespace

// The run log closes with its file object.
CReplaceJob::~CReplaceJob() = default;

void CReplaceJob::LogLine(const CString& strLine)
{
    if (!m_bLogOpen)
        return;
    try {
        m_fileLog.Write(strLine.GetString(), static_cast<UINT>(strLine.GetLength()));
    } catch (const CFileException&) {
        // A log that cannot be written must not stop the run it reports on.
    }
}

int CReplaceJob::OpenLog(const CReplaceParams& params, const CFile* pInput, const staging::Target& output)
{
    m_bLogOpen = FALSE;
    if (params.strLogFile.IsEmpty())
        return resultDone;
    staging::Target log;
    int err = staging::Resolve(params.strLogFile, log);
    // A log that is the input or the output would destroy it before it is read or written.
    if (err == 0 && log.kind != staging::Kind::missing && IsInput(log, params.strInputFile, pInput)) {
        AfxReportFailure("refusing a log that is the input file", params.strLogFile, 0, "input unchanged");
        return resultInputOpen;
    }
    if (err == 0 && staging::IsSameFile(log, output)) {
        AfxReportFailure("refusing a log that is the output file", params.strLogFile, 0, "output unchanged");
        return resultOutputOpen;
    }
    if (err == 0)
        err = OpenPlain(log);
    if (err == 0) {
        m_fileLog.Attach(log.node.Detach(), params.strLogFile);
        m_bLogOpen = TRUE;
    } else if (log.bPlantedLink) {
        AfxReportFailure("not following", params.strLogFile, 0,
                         "a link another user planted in a sticky folder; going on without a log");
    } else {
        AfxReportFailure("cannot create log", params.strLogFile, err, "going on without it");
    }
    return resultDone;
}

int CReplaceJob::Run(CReplaceParams params)
{
    // Opening the input changes nothing; it tells whether the log would be the input.
    CFile fileInput;
    CFileException inputError;
    const BOOL bInputOpen =
        fileInput.Open(params.strInputFile, CFile::modeRead | CFile::shareDenyRead, &inputError);
    CStagedFile fileOutput;
    fileOutput.Resolve(params.strOutputFile);
    if (const int nRefused = OpenLog(params, bInputOpen ? &fileInput : nullptr, fileOutput.GetTarget()))
        return nRefused;
    LogHeader(params);

    if (!bInputOpen) {
        AfxReportFailure("cannot open input", params.strInputFile, static_cast<int>(inputError.m_lOsError));
        LogLine(ErrorLine("open", params.strInputFile));
        return resultInputOpen;
    }
    if (!fileOutput.Open(&fileInput)) {
        LogLine(ErrorLine("open", params.strOutputFile));
        return resultOutputOpen;
    }
    uint64_t nCount = 0;
    if (const int nFailed = Replace(fileInput, fileOutput, params, nCount))
        return nFailed;
    fileInput.Abort();

    // A file that would come out as it went in is left alone: same file, same times.
    const CStagedFile::Error error = nCount == 0 && fileOutput.IsInPlace() ? (fileOutput.Abort(), CStagedFile::errorNone)
                                                                          : fileOutput.Commit();
    switch (error) {
    case CStagedFile::errorWrite:
        LogLine(ErrorLine("write", params.strOutputFile));
        return resultOutputWrite;
    case CStagedFile::errorOpen:
        LogLine(ErrorLine("open", params.strOutputFile));
        return resultOutputOpen;
    case CStagedFile::errorNone:
        break;
    }
    CString strCount;
    strCount.Format("Replace count =%" PRIu64 "\r\n", nCount);
    LogLine(strCount);
    return resultDone;
}

void CReplaceJob::LogHeader(const CReplaceParams& params)
{
    if (params.strLogFile.IsEmpty())
        return;
    LogLine("[LOG]\r\n");
    LogLine("InputFile=" + params.strInputFile + "\r\n");
    LogLine("OutputFile=" + params.strOutputFile + "\r\n");
    LogLine("ReplaceString=" + params.strReplaceString + "\r\n");
    LogLine("FindString=" + params.strFindString + "\r\n");
}

int CReplaceJob::Replace(CFile& fileInput, CStagedFile& fileOutput, const CReplaceParams& params, uint64_t& nCount)
{
    StagedSink sink(fileOutput);
    strindle::Replacer replacer(params.strFindString.View(), params.strReplaceString.View(), sink);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadSize]);
    for (;;) {
        UINT nRead;
        try {
            nRead = fileInput.Read(buffer.get(), kReadSize);
        } catch (const CFileException& e) {
            AfxReportFailure("cannot read input", params.strInputFile, static_cast<int>(e.m_lOsError), "output unchanged");
            LogLine(ErrorLine("read", params.strInputFile));
            return resultInputRead;
        }
        try {
            if (nRead == 0)
                replacer.Finish();
            else
                replacer.FeedInPlace(buffer.get(), nRead);
        } catch (const CFileException& e) {
            AfxReportFailure("cannot write output", params.strOutputFile, static_cast<int>(e.m_lOsError));
            LogLine(ErrorLine("write", params.strOutputFile));
            return resultOutputWrite;
        }
        if (nRead == 0)
            break;
    }
    nCount = replacer.Count();
    return resultDone;
}
