#pragma once

namespace tamzo::test
{
// Counts the heap allocations and frees (global operator new and delete, every form) that the
// calling thread makes while the object lives. Put one around the work a test runs "as the
// audio thread": both counts must stay at zero there.
class ScopedRealtimeHeapCheck
{
public:
    ScopedRealtimeHeapCheck() noexcept;
    ~ScopedRealtimeHeapCheck() noexcept;

    long allocations() const noexcept;
    long frees() const noexcept;

    ScopedRealtimeHeapCheck (const ScopedRealtimeHeapCheck&) = delete;
    ScopedRealtimeHeapCheck& operator= (const ScopedRealtimeHeapCheck&) = delete;

private:
    long allocationsAtStart = 0, freesAtStart = 0;
    bool wasWatching = false;
};
} // namespace tamzo::test
