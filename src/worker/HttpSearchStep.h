#pragma once
// The HTTP exchange with settings of the caller's choice: shorter limits in
// tests, a load generator's in the benchmarks.

#include "net/ClientSettings.h"
#include "worker/SearchStep.h"

SearchStep HttpSearchStep(const net::ClientSettings& settings);
