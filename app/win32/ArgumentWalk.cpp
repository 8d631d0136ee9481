// The argument walk on Windows: the framework's, one ParseParam call per argument.
#include "ArgumentWalk.h"
#include "CWinApp.h"
#include "StrindleCommandLineInfo.h"

void AfxParseArguments(CWinApp& app, CStrindleCommandLineInfo& rCmdInfo)
{
    app.ParseCommandLine(rCmdInfo);
}
