// CDC and CPaintDC for the Windows backend: BeginPaint and EndPaint around one WM_PAINT.
#include "CPaintDC.h"
#include "CWnd.h"

struct CPaintDC::PaintState
{
    PAINTSTRUCT ps;
};

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : m_pWnd(pWnd), m_pState(std::make_unique<PaintState>())
{
    m_hDC = ::BeginPaint(m_pWnd->m_hWnd, &m_pState->ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_pWnd->m_hWnd, &m_pState->ps);
}
