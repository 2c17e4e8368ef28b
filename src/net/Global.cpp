#include "net/Global.h"

#include "net/Failures.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace net {
namespace {

// glibc's own starting value.
constexpr int kMmapThresholdBytes = 128 * 1024;

// Raised once, for good, at program shutdown. The pipe becomes readable then
// and stays so, which wakes every waiting transfer at once and every later
// wait immediately, without a list of running clients to keep.
struct AbortSignal {
    std::atomic<bool> raised {false};
    int readFd = -1;
    int writeFd = -1;

    AbortSignal()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            readFd = fds[0];
            writeFd = fds[1];
        }
    }
};

AbortSignal& abort()
{
    // Never destroyed: workers are not awaited at shutdown and may still be
    // waiting on the pipe while static objects go away.
    static AbortSignal* const signal = new AbortSignal;
    return *signal;
}

} // namespace

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            Fail(core::ExchangeKind::ClientSetUp, kNoLibcurlText);
        abort();
        // Answer bodies of up to megabytes come and go on many threads at
        // once. glibc raises its threshold for serving a block from mmap each
        // time it frees one, and then keeps the next bodies in per-thread
        // arenas that hold on to their pages; a fixed threshold sends every
        // large block back to the system when it is freed.
        mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes); // NOLINT(concurrency-mt-unsafe): once, before any thread
        // poll() is used throughout, so descriptors above 1024 are fine.
        rlimit limit {};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

void AbortAll()
{
    AbortSignal& signal = abort();
    signal.raised.store(true);
    if (signal.writeFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(signal.writeFd, &byte, 1);
    }
}

namespace detail {

bool AbortRaised() { return abort().raised.load(); }

int AbortWakeFd() { return abort().readFd; }

} // namespace detail
} // namespace net
