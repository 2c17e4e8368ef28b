#pragma once
// The clocks and the memory readings every case takes its figures from.

#include <QtGlobal>

#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The calling thread's CPU time: what the UI thread spent, whatever else the
// machine runs.
double ThreadCpuSeconds();
// RUSAGE_SELF or RUSAGE_CHILDREN: user and system time together.
double ProcessCpuSeconds(int who);
// utime + stime of another process, from /proc.
double CpuSecondsOf(qint64 pid);

// This process's peak and current resident memory, from /proc; -1 when
// unknown.
long VmHwmKiB();
long VmRssKiB();

// NAN for no values, so that a case that measured nothing says so.
double Median(std::vector<double> values);
