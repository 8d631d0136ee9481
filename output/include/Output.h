// COutput: the run's output file as the program sees it: looked up, readied for the content read
// from the input, given the engine's output through its sink, then committed or dropped.
//
// How it is written without losing a byte is the output's own affair: where the content goes
// first (a temporary file beside it, a clone of the input), which zeros stay holes, a run whose
// output is its input, the write into the output with its old content in a backup. A failure is
// said where it happens, to the report the caller hands it (OutputReport.h); the caller learns
// only what became of the run.
#pragma once
#include "CFile.h"
#include "OutputReport.h"
#include "OutputSink.h"
#include <memory>

class CStagedFile;
class CStagedSink;

class COutput
{
public:
    // errorDurable: the output has its new content, but its directory could not be synced.
    enum Error {
        errorNone,
        errorOpen,
        errorWrite,
        errorDurable
    };
    // Thrown by the sink where the output is the input and nothing could be made for its first
    // change: said, nothing changed; the run ends as if the output could not be opened.
    struct CNotStaged
    {};

    // Looks pszName up and holds what it leads to; nothing is created or changed. A failure is
    // said by Open. Everything the output says goes to report, which outlives it.
    COutput(const char* pszName, COutputReport& report);
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;
    // Drops whatever Commit did not complete.
    ~COutput();

    // Readies the output for the content read from source, the input, open and not yet read, from
    // nStart on (AfxStartOf); FALSE, said, where it cannot be written (a directory, a missing
    // directory, a read-only file, a symlink loop or a planted symlink, the input itself read
    // from past its start). bOffsetsStay: the content keeps the input's offsets wherever it is
    // the input unchanged (the replacement is as long as what it replaces).
    BOOL Open(const CFile& source, ULONGLONG nStart, BOOL bOffsetsStay);
    // Where the engine writes the content once Open succeeded. Its calls throw CFileException where
    // the output cannot be written, and CNotStaged.
    strindle::OutputSink& Sink();
    // Where the input's next bytes are read from: null for the input itself, or a file of the
    // output's that holds exactly the input's bytes at their offsets (read it by offset), while it
    // lasts. Reading from it makes what the output keeps unwritten exactly what was read, whatever
    // another program does to the input meanwhile.
    const CFile* GetReadSource() const;
    // Completes the output under its name once the sink has had all of the content. An output
    // that is the input and came out as it went in is left alone: same file, same times.
    Error Commit();
    // Drops everything written so far; the output stays as it was.
    void Abort();

private:
    friend class COutputLog;   // a log is checked against what the output's name leads to

    std::unique_ptr<CStagedFile> m_pFile;
    std::unique_ptr<CStagedSink> m_pSink;
};

// TRUE where pszName cannot be opened because its lookup meets a symlink another user planted in
// a sticky directory, which is never followed.
BOOL IsPlantedSymlink(const char* pszName);
