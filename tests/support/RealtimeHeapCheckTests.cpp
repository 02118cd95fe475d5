/*
 * Checks that counting stays on the watching thread and within the life of a check.
 */
#include "support/RealtimeHeapCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST (RealtimeHeapCheck, CountsOnlyTheWatchedThread)
{
    const tamzo::test::ScopedRealtimeHeapCheck check;
    auto value = std::make_unique<int> (1);
    auto shared = std::make_shared<std::string> (64, 'x');
    std::thread ([] { auto elsewhere = std::make_unique<long> (2); }).join();
    value.reset();

    EXPECT_GE (check.allocations(), 2);
    // shared still holds its memory here, so the one free is value's.
    EXPECT_EQ (check.frees(), 1);
}

TEST (RealtimeHeapCheck, StopsCountingWhenItEnds)
{
    long allocations = 0;
    {
        const tamzo::test::ScopedRealtimeHeapCheck check;
        allocations = check.allocations();
    }
    auto value = std::make_unique<int> (1);
    // Starts after value was allocated, so its snapshot already excludes anything made between the
    // two checks.
    const tamzo::test::ScopedRealtimeHeapCheck check;
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (check.allocations(), 0);
}
