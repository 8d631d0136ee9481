// CWriteBehind: a file's write-back started stretch by stretch while it is written, so that the
// disk writes while the run reads and searches, and the final sync finds little left to do.
#pragma once
#include "CFile.h"

class CWriteBehind
{
public:
    // The write-back is started a stretch at a time. Stretches of 1 to 16 MiB ran alike, within the
    // runs' spread, for 128 MiB outputs on the disk's ext4 and on a loop-mounted ext4; 8 MiB had the
    // lowest total and makes few calls (docs/benchmarks.md, "The stretch").
    static constexpr ULONGLONG kStretch = 8 * 1024 * 1024;

    // Follows pFile, a regular file written from its first byte; without one, follows nothing.
    explicit CWriteBehind(CFile* pFile = nullptr) : m_pFile(pFile) {}
    void Follow(CFile* pFile) { *this = CWriteBehind(pFile); }
    // The file holds what it is to hold up to nEnd: where a stretch has filled since the last
    // write-back began, waits for the write-back before that one, so that no more than about three
    // stretches wait in memory, and starts this one's. Throws CFileException where the write-back
    // failed: a failed write.
    void Wrote(ULONGLONG nEnd);

private:
    CFile* m_pFile;
    ULONGLONG m_nStarted = 0;   // write-back has been started up to here
    ULONGLONG m_nLast = 0;      // the last write-back started begins here
    ULONGLONG m_nWaited = 0;    // written back up to here
};
