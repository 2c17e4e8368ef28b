#pragma once
// What the client needs once per process: libcurl's set-up at start and the
// abort at shutdown.

namespace net {

// Initialises libcurl; call once on the main thread before any client exists.
// Also lifts the soft limit on open files to the hard one, because every
// running exchange holds a few descriptors and hundreds of workers may run.
void GlobalInit();

// For program shutdown: every running call ends within milliseconds with
// kAbortedText, and every later call fails at once the same way. There is no
// way back.
void AbortAll();

namespace detail {

// Whether AbortAll has been called.
bool AbortRaised();
// A descriptor that becomes readable, for good, when AbortAll is called; -1
// when the process could not make one, and then AbortRaised is all there is.
int AbortWakeFd();

} // namespace detail
} // namespace net
