#pragma once

#include <juce_core/juce_core.h>
#include <thread>

// The few operating-system services the registry, the captures and the assistants rely on: a
// recursive critical section, a high-resolution millisecond counter and a thread yield.
namespace platform
{
using CriticalSection = juce::CriticalSection;
using ScopedLock = juce::ScopedLock;

// A one-word flag lock: tryEnter once, or enter by trying 21 times and then yielding the thread
// between tries until it is free.
using SpinFlag = juce::SpinLock;

inline double highResolutionMillis() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

inline void yieldThread() noexcept
{
    std::this_thread::yield();
}
} // namespace platform
