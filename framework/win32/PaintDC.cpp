// CDC and CPaintDC for the Windows backend: BeginPaint and EndPaint around one WM_PAINT.
#include "CPaintDC.h"
#include "CWnd.h"

struct CPaintDC::PaintState
{
    CWnd* pWnd;
    PAINTSTRUCT ps;
};

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_pState(std::make_unique<PaintState>())
{
    m_pState->pWnd = pWnd;
    m_hDC = ::BeginPaint(pWnd->m_hWnd, &m_pState->ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_pState->pWnd->m_hWnd, &m_pState->ps);
}
