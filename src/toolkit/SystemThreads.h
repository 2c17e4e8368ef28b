#pragma once
// The system threads under TThread. A thread whose body has ended waits for
// the next body of its priority instead of exiting, and threads can be made
// ready before they are asked for: creating a thread costs about 0.1 ms of
// the caller's time on a virtual machine, which a Start of hundreds of
// workers would otherwise spend in one UI handler.

#include <functional>
#include <pthread.h>

namespace toolkit {

enum class TThreadPriority { Normal, Lower };

namespace SystemThreads {

// Runs `body` on a waiting system thread of that priority, or on a new one.
// Raises EThreadError with the system's reason when the system refuses a
// new thread.
void Run(TThreadPriority priority, std::function<void()> body);

// Keeps at least `count` system threads of that priority (waiting or busy),
// creating the missing ones on a helper thread and letting surplus waiting
// ones end. The count is capped at MaxReady.
void KeepReady(TThreadPriority priority, int count);
constexpr int MaxReady = 1000;

// Threads of that priority: all of them, those waiting for a body, and how
// many the helper is to keep (lowered to what there is once the system has
// refused one, so that it does not try again).
struct Counts {
    int total = 0;
    int waiting = 0;
    int wanted = 0;
};
Counts CountOf(TThreadPriority priority);

// Stack size of every thread: bodies here need little, and hundreds of
// threads should not reserve 8 MiB each.
constexpr size_t StackSize = size_t {512} * 1024;

// For tests: the call that creates a system thread, pthread_create unless
// replaced; nullptr restores it.
using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
void SetCreateFunction(CreateFunction create);

} // namespace SystemThreads
} // namespace toolkit
