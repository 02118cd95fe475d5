/*
 * Replaces the global allocation operators so that a test can count heap use on one thread. The
 * forms of new end in allocate or allocateAligned and those of delete in release, which bump the
 * thread's counters while its flag is set. A ScopedRealtimeHeapCheck sets the flag and remembers
 * the counters, so its results are differences from its own start. The counters are never reset,
 * which lets checks nest.
 */
#include "support/RealtimeHeapCheck.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// The test binary's own global operator new and delete: they only count, per thread, and only
// while a thread has asked to be watched. Plain trivially-initialised thread-locals, so that
// counting works from the first allocation of any thread.
namespace
{
thread_local bool watching = false;
thread_local long allocationCount = 0;
thread_local long freeCount = 0;

void* allocate (std::size_t size)
{
    // Counted before the attempt, so a request that fails still shows up.
    if (watching)
        ++allocationCount;
    // malloc (0) may return null, which would look like exhaustion here, while operator new must
    // give a non-null pointer even for size 0.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (watching)
        ++allocationCount;
    // posix_memalign rejects alignments below the size of a pointer: with 8-byte pointers, a
    // request for 4 is raised to 8.
    const auto align = std::max<std::size_t> ((std::size_t) alignment, sizeof (void*));
    void* p = nullptr;
    // Memory from posix_memalign is given back with free, so release serves both kinds of
    // allocation.
    if (::posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null is legal and frees nothing, so it must not count.
    if (p == nullptr)
        return;
    if (watching)
        ++freeCount;
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The exception has to stop here: leaving a noexcept function would terminate the program.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

namespace tamzo::test
{
// Snapshots are taken before watching starts. If the thread had made 5 allocations by then and 7
// now, allocations() gives 2.
ScopedRealtimeHeapCheck::ScopedRealtimeHeapCheck() noexcept
    : allocationsAtStart (allocationCount), freesAtStart (freeCount), wasWatching (watching)
{
    watching = true;
}

ScopedRealtimeHeapCheck::~ScopedRealtimeHeapCheck() noexcept
{
    // Restoring the earlier value, not false, keeps an enclosing check counting after an inner one
    // ends.
    watching = wasWatching;
}

// Reads the calling thread's counter, so call it on the thread that created the check.
long ScopedRealtimeHeapCheck::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long ScopedRealtimeHeapCheck::frees() const noexcept { return freeCount - freesAtStart; }
} // namespace tamzo::test
