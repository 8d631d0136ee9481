// CDC and CPaintDC for the POSIX backend: a text rendering is never painted.
#include "CPaintDC.h"

struct CPaintDC::PaintState
{
};

BOOL CDC::DrawIcon(int /*x*/, int /*y*/, HICON /*hIcon*/)
{
    return FALSE;
}

CPaintDC::CPaintDC(CWnd* /*pWnd*/)
{
}

CPaintDC::~CPaintDC() = default;
