// CFileException for the POSIX backend: errno values mapped to causes.
#include "CFileException.h"
#include <cerrno>

// Throws by value with both the mapped cause and the raw errno, so pass errno before another call
// can change it.
void CFileException::ThrowOsError(long lOsError, const CString& strFileName)
{
    throw CFileException(OsErrorToCause(lOsError), lOsError, strFileName);
}

// Several errno values share one cause: EACCES and EROFS both give accessDenied. Unlisted ones,
// such as EINVAL, become genericException.
int CFileException::OsErrorToCause(long lOsError)
{
    switch (lOsError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return badPath;
    case EMFILE: case ENFILE: return tooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case EROFS: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: case ETXTBSY: return sharingViolation;
    case ENOSPC: case EFBIG: case EDQUOT: return diskFull;
    case EIO: return hardIO;
    default: return genericException;
    }
}
