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
