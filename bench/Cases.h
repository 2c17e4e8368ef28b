#pragma once
// The cases main() runs by name, and what they share over a run.

#include "DirectoryFarm.h"
#include "Report.h"
#include "Workbench.h"

#include <vector>

// What the command line chose.
struct BenchOptions {
    int repeat = 3;
    std::vector<int> workerCounts {10, 100, 300};
    std::vector<Farm> farms {Farm::Open, Farm::Sessions};
    // For profiling Trawlik alone.
    bool skipCurl = false;
};

// Made once the application object is up: the workbench takes over its
// message and error boxes.
struct BenchContext {
    explicit BenchContext(const BenchOptions& chosen) : options(chosen) { }
    const BenchOptions options;
    Workbench workbench;
    Report report;
};

// EfficiencyCases.cpp: Trawlik against curl's parallel engine on the same farm.
void Efficiency(BenchContext& context);
void ZeroLatency(BenchContext& context);

// ListCases.cpp: loading a list, and one row's cost on the UI thread.
void ListLoad(BenchContext& context);
void Pathological(BenchContext& context);

// PageCases.cpp: the largest page a body can hold, and decoding.
void LongLink(BenchContext& context);
void Decoding(BenchContext& context);

// MemoryCases.cpp: peak memory, each measured in a child run of this program
// (the child cases below) so that nothing of the other cases counts.
void Memory(BenchContext& context);
void LongLinks(BenchContext& context);
void Waiting(BenchContext& context);
void Budget(BenchContext& context);
void MemoryChild();
void MemoryEndlessChild();
void LongLinksChild();
void WaitingChild();
void BudgetChild();

// EntryLinkCase.cpp: a run with the check of entry pages against the same
// run without it, and the judgement of the largest page.
void EntryLinks(BenchContext& context);
// The judgement of one 8 MiB entry page alone: time, hostile pages, memory.
void EntryPageJudgement(BenchContext& context);

// StopCase.cpp: how long a run goes on after Stop while every directory
// trickles its answers.
void StopBound(BenchContext& context);
