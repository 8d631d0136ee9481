// CReplaceJob: the run's steps, its failure paths and the run log.
#include "ReplaceJob.h"
#include "AfxReport.h"
#include "CStagedFile.h"
#include "Replacer.h"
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

int CReplaceJob::Run(CReplaceParams params)
{
    const CString& strInputFile = params.strInputFile;
    const CString& strOutputFile = params.strOutputFile;
    const CString& strReplaceString = params.strReplaceString;
    const CString& strFindString = params.strFindString;
    const CString& strLogFile = params.strLogFile;
    m_bLogOpen = FALSE;
    // Creating a log that is the input would destroy the input before it is read.
    if (!strLogFile.IsEmpty() && AfxIsSameFile(strLogFile, strInputFile)) {
        AfxReportFailure("refusing a log that is the input file", strLogFile, 0);
        return resultInputOpen;
    }
    if (!strLogFile.IsEmpty()) {
        CFileException error;
        if (m_fileLog.Open(strLogFile, CFile::modeCreate | CFile::shareDenyWrite | CFile::modeWrite, &error))
            m_bLogOpen = TRUE;
        else
            AfxReportFailure("going on without a log: cannot create", strLogFile, static_cast<int>(error.m_lOsError));
        LogLine("[LOG]\r\n");
        LogLine("InputFile=" + strInputFile + "\r\n");
        LogLine("OutputFile=" + strOutputFile + "\r\n");
        LogLine("ReplaceString=" + strReplaceString + "\r\n");
        LogLine("FindString=" + strFindString + "\r\n");
    }

    CFile fileInput;
    CFileException error;
    if (!fileInput.Open(strInputFile, CFile::modeRead | CFile::shareDenyRead, &error)) {
        AfxReportFailure("cannot open input", strInputFile, static_cast<int>(error.m_lOsError));
        LogLine(ErrorLine("open", strInputFile));
        return resultInputOpen;
    }
    CStagedFile fileOutput;
    if (!fileOutput.Open(strOutputFile, strInputFile)) {
        LogLine(ErrorLine("open", strOutputFile));
        return resultOutputOpen;
    }

    StagedSink sink(fileOutput);
    strindle::Replacer replacer(strFindString.View(), strReplaceString.View(), sink);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadSize]);
    for (;;) {
        UINT nRead;
        try {
            nRead = fileInput.Read(buffer.get(), kReadSize);
        } catch (const CFileException& e) {
            AfxReportFailure("cannot read input", strInputFile, static_cast<int>(e.m_lOsError));
            LogLine(ErrorLine("read", strInputFile));
            return resultInputRead;
        }
        try {
            if (nRead == 0)
                replacer.Finish();
            else
                replacer.FeedInPlace(buffer.get(), nRead);
        } catch (const CFileException& e) {
            AfxReportFailure("cannot write output", strOutputFile, static_cast<int>(e.m_lOsError));
            LogLine(ErrorLine("write", strOutputFile));
            return resultOutputWrite;
        }
        if (nRead == 0)
            break;
    }
    fileInput.Abort();

    switch (fileOutput.Commit()) {
    case CStagedFile::errorWrite:
        LogLine(ErrorLine("write", strOutputFile));
        return resultOutputWrite;
    case CStagedFile::errorOpen:
        LogLine(ErrorLine("open", strOutputFile));
        return resultOutputOpen;
    case CStagedFile::errorNone:
        break;
    }
    CString strCount;
    strCount.Format("Replace count =%" PRIu64 "\r\n", replacer.Count());
    LogLine(strCount);
    return resultDone;
}
