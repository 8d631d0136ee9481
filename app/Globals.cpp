// The application object and the command-line record: one translation unit fixes their order.
#include "StrindleApp.h"

CStrindleApp theApp;
CStrindleCommandLineInfo cmdInfo;
