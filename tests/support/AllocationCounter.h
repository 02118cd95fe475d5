#pragma once

namespace tamzo::test
{
// Counts the heap allocations and frees that the calling thread makes while the object lives.
// The test binary replaces the global operator new and delete to feed it; other threads are
// not counted, so a JUCE thread working in the background cannot spoil a measurement.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    long allocations() const noexcept;
    long frees() const noexcept;

    // The bytes asked for by those allocations, freed or not: a bound on what the work needed.
    long long bytesAllocated() const noexcept;

    // False in builds whose allocator cannot be counted (sanitizers, other C libraries).
    static bool isAvailable() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    long allocationsAtStart = 0;
    long freesAtStart = 0;
    long long bytesAtStart = 0;
};
} // namespace tamzo::test
