// CDC and CPaintDC: drawing on a window; a CPaintDC spans one WM_PAINT.
#pragma once
#include "afxuser.h"
#include <memory>

class CWnd;

class CDC
{
public:
    // Draws an icon at its own size with its top left corner at x, y.
    BOOL DrawIcon(int x, int y, HICON hIcon);
    HDC GetSafeHdc() const { return m_hDC; }

    HDC m_hDC = nullptr;
};

class CPaintDC : public CDC
{
public:
    // Begins painting pWnd: the device context covers the area that needs painting.
    explicit CPaintDC(CWnd* pWnd);
    // Ends painting; the area counts as painted.
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

private:
    struct PaintState;   // what the system needs to end the painting, the window among it
    std::unique_ptr<PaintState> m_pState;
};
