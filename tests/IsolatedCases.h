#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// Runs the cases of one table in child copies of this test binary, so that a case that crashes
// the process fails on its own instead of ending the run. The child runs the same test with
// MORVANE_ISOLATED_FROM set and works through the cases from that index, announcing each one
// before it starts and reporting it when it ends; when a child dies, the case it had announced is
// recorded as crashed and the next child carries on after it.
namespace isolated
{
struct Outcome
{
    bool ended = false;
    juce::String failure; // empty when the case passed
};

inline constexpr const char* fromVariable = "MORVANE_ISOLATED_FROM";

// The first case this process is to run when it is such a child; -1 in the test run itself.
inline int childFirstCase()
{
    const char* value = std::getenv (fromVariable);
    return value != nullptr ? std::atoi (value) : -1;
}

// In the child: runs cases first..numCases-1; runCase returns a failure text, empty when it passed.
inline void runAsChild (int first, int numCases, const std::function<juce::String (int)>& runCase)
{
    for (int i = first; i < numCases; ++i)
    {
        std::printf ("@@start %d\n", i);
        std::fflush (stdout);
        const auto failure = runCase (i).replaceCharacters ("\r\n", "  ");
        std::printf ("@@end %d %s\n", i, failure.toRawUTF8());
        std::fflush (stdout);
    }
}

// In the test run: starts children of the running test until each of the numCases cases has
// ended or crashed.
inline std::vector<Outcome> runInChildren (int numCases)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    std::vector<Outcome> outcomes ((size_t) numCases);
    int next = 0;
    while (next < numCases)
    {
        ::setenv (fromVariable, juce::String (next).toRawUTF8(), 1);
        juce::ChildProcess child;
        const bool started = child.start (juce::StringArray { self, filter }, juce::ChildProcess::wantStdOut);
        ::unsetenv (fromVariable);
        if (! started)
        {
            ADD_FAILURE() << "could not start " << self;
            break;
        }

        const auto output = juce::StringArray::fromLines (child.readAllProcessOutput());
        child.waitForProcessToFinish (10000);

        int announced = -1;
        for (const auto& line : output)
        {
            const auto index = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
            if (! juce::isPositiveAndBelow (index, numCases))
                continue;
            if (line.startsWith ("@@start "))
                announced = index;
            else if (line.startsWith ("@@end "))
            {
                outcomes[(size_t) index].ended = true;
                outcomes[(size_t) index].failure = line.fromFirstOccurrenceOf (" ", false, false)
                                                       .fromFirstOccurrenceOf (" ", false, false).trim();
                next = juce::jmax (next, index + 1);
            }
        }

        if (next < numCases)
        {
            if (announced < next)
            {
                // It ran no case at all: every child would do the same, so stop here.
                for (int i = next; i < numCases; ++i)
                    outcomes[(size_t) i].failure = "the child process ended before its first case";
                break;
            }

            outcomes[(size_t) announced].failure = "the process died";
            next = announced + 1;
        }
    }
    return outcomes;
}
} // namespace isolated
