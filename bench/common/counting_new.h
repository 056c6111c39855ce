#pragma once

// Counting allocator for memory figures: a benchmark program that adds
// bench/common/counting_new.cpp to its sources has every operator new of the
// process (the libraries' and Qt's included) counted while gCounting is on,
// so its memory figures are measured, not estimated.

#include <atomic>

extern std::atomic<bool> gCounting;   // only while memory is measured
extern std::atomic<long long> gLive;  // bytes held now (while counting)
extern std::atomic<long long> gPeak;  // the most held at once
