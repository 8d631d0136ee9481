// CWriteBehind: two write-backs in flight at most, each waited on before a third starts.
#include "WriteBehind.h"
#include "StagingSystem.h"

void CWriteBehind::Wrote(ULONGLONG nEnd)
{
    if (!m_pFile || nEnd < m_nStarted + kStretch)
        return;
    int err = 0;
    if (m_nLast > m_nWaited) {
        err = staging::WaitWriteBack(*m_pFile, m_nWaited, m_nLast - m_nWaited);
        m_nWaited = m_nLast;
    }
    if (err == 0)
        err = staging::StartWriteBack(*m_pFile, m_nStarted, nEnd - m_nStarted);
    m_nLast = m_nStarted;
    m_nStarted = nEnd;
    if (err == staging::kNoWriteBack)
        m_pFile = nullptr;   // nothing to start here: the final sync does it all
    else if (err != 0)
        CFileException::ThrowOsError(err, m_pFile->GetFilePath());
}
