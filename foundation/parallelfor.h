#pragma once

#include <cstddef>
#include <functional>

// How many threads parallelFor uses, the one place where that is decided:
// a count that has been set, else the CPUs in the calling thread's affinity
// mask (what `taskset` or a container allows, not every core the machine
// has), capped by the environment variable QV_THREADS when that holds a
// whole number of at least 1. Always at least 1.
int parallelThreadCount();

// Sets the thread count for every later parallelFor; 0 or less goes back to
// the default above. Tests use it to compare one thread with many.
void setParallelThreadCount(int count);

// Runs body(index, worker) once for every index in [begin, end) on up to
// parallelThreadCount() threads, the calling thread among them (worker 0).
// The other threads are kept from one call to the next, waiting for the
// next without using the processor; a call made while they help another
// (from a body, or from another thread) starts threads of its own.
// worker is 0..threads-1 and is stable within one call, so a body can keep
// per-worker scratch; which worker runs which index varies from run to run,
// so a body writes only to per-index results or to its worker's scratch.
//
// poll, when given, runs on the calling thread only: after each index that
// the calling thread ran, about every 20 ms while it waits for the other
// threads, and once more when every index is done, with the number of
// indices finished so far. It is where progress
// is posted and cancellation is noticed.
//
// The first exception thrown by a body or by poll stops the hand-out of
// further indices; once every thread has stopped it is rethrown on the
// calling thread.
//
// threads, when above 0, caps the threads of this call (callers that size
// per-worker scratch read parallelThreadCount() once and pass it).
void parallelFor(size_t begin, size_t end,
                 const std::function<void(size_t index, int worker)>& body,
                 const std::function<void(size_t done)>& poll = {}, int threads = 0);

// Runs body(first, last) once for every block [first, last) of `block`
// indices of [0, n), the last block shorter, as parallelFor runs its
// indices: for loops whose indices cost too little to hand out one by one.
// [0, n) within one block runs on the calling thread alone, where waking
// the others would cost more than they save. block is at least 1.
void parallelForBlocks(size_t n, size_t block, const std::function<void(size_t first, size_t last)>& body,
                       int threads = 0);

// The block for loops that touch each row of a table or map once, each a
// wait on memory: a table of up to this many rows is gone through faster
// on the calling thread alone than by waking the others.
constexpr size_t rowsPerParallelBlock = 16384;
