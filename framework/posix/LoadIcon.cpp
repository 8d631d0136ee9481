// CWinApp::LoadIcon for the POSIX backend: a text rendering shows no icons.
#include "CWinApp.h"

HICON CWinApp::LoadIcon(UINT /*nIDResource*/) const
{
    return nullptr;
}
