#pragma once

#include <atomic>

// Counts heap allocations made on the current thread while a ScopedAllocationCount is alive.
// The test binary replaces the global operator new to do so.
namespace allocation_counter
{
struct ScopedCount
{
    ScopedCount();
    ~ScopedCount();
    long allocations() const;

private:
    long start;
};
} // namespace allocation_counter
