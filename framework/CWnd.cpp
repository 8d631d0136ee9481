// CWnd: what reads the same on every system.
#include "CWnd.h"

LRESULT CWnd::Default()
{
    m_bDefaultPending = TRUE;
    return 0;
}
