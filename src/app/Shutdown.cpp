// The end of the workers at the program's end: the order of its steps.
#include "Shutdown.h"

#include "net/HttpClient.h"
#include "toolkit/Thread.h"

bool EndWorkersForExit(std::chrono::milliseconds timeout)
{
    toolkit::TThread::StopServingSynchronize();
    toolkit::TThread::TerminateAll();
    net::AbortAll();
    return toolkit::TThread::WaitForAll(timeout);
}
