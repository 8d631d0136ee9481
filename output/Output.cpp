// COutput: the run's output as one object, over the staged file and its sink.
#include "Output.h"
#include "CStagedFile.h"
#include "StagedSink.h"
#include "StagingSystem.h"

COutput::COutput(const char* pszName, COutputReport& report) : m_pFile(std::make_unique<CStagedFile>(pszName, report))
{
}

COutput::~COutput() = default;

BOOL COutput::Open(const CFile& source, ULONGLONG nStart, BOOL bOffsetsStay)
{
    if (!m_pFile->Open(&source))
        return FALSE;
    // Unchanged spans stay shared with the input where the file system can: all of them when the
    // content keeps its offsets, those before the first change otherwise. Not where the content
    // starts further in than the input's first byte.
    if (nStart == 0)
        m_pFile->ShareFrom(source, bOffsetsStay);
    m_pSink = std::make_unique<CStagedSink>(*m_pFile);
    return TRUE;
}

strindle::OutputSink& COutput::Sink()
{
    return *m_pSink;
}

const CFile* COutput::GetReadSource() const
{
    return m_pFile->GetSharedSource();
}

COutput::Error COutput::Commit()
{
    if (!m_pFile->IsUntouched())
        return m_pFile->Commit();
    m_pFile->Abort();
    return errorNone;
}

void COutput::Abort()
{
    m_pFile->Abort();
}

BOOL IsPlantedSymlink(const char* pszName)
{
    staging::Target target;
    return staging::Resolve(pszName, target) != 0 && target.bPlantedSymlink;
}
