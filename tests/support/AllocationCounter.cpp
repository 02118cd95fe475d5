/*
 * Replaces the global allocation functions so that tests can measure the heap use of a piece of
 * code. A C++ allocation passes from operator new to malloc or aligned_alloc, which notes it in
 * thread-local totals and then calls the C library's allocator. The totals move only while at
 * least one counter object lives on the thread. Each counter remembers the totals at its start and
 * reports the difference, so nothing is ever reset.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// Every heap allocation of the test binary is counted here: the global operator new and delete,
// and the C allocation functions too, since JUCE's containers allocate with malloc and realloc
// directly. The C functions pass on to the C library's own allocator. Sanitizer builds bring
// their own allocator, so there nothing is counted and the counter says it is unavailable.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAMZO_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // This check is nested under the defined() test because a preprocessor without __has_feature
  // could not parse the call, even behind an && on the same line.
  #define TAMZO_COUNT_ALLOCATIONS 0
 #endif
#endif

#if ! defined(TAMZO_COUNT_ALLOCATIONS)
 #if defined(__GLIBC__)
  // __GLIBC__ comes from the C library's own headers, so this test has to stay below the includes.
  // The __libc_ functions used further down are specific to that library.
  #define TAMZO_COUNT_ALLOCATIONS 1
 #else
  #define TAMZO_COUNT_ALLOCATIONS 0
 #endif
#endif

namespace
{
// Plain thread-locals with constant initialisation: safe to touch from inside malloc.
thread_local int countingDepth = 0;
thread_local long threadAllocations = 0;
thread_local long threadFrees = 0;
thread_local long long threadBytes = 0;

// Counts requests before the allocator runs, with the size asked for rather than the size of the
// block handed out. Nothing calls this when counting is compiled out, hence maybe_unused.
[[maybe_unused]] inline void noteAllocation (std::size_t size) noexcept
{
    if (countingDepth > 0)
    {
        ++threadAllocations;
        threadBytes += (long long) size;
    }
}

[[maybe_unused]] inline void noteFree (void* p) noexcept
{
    // Freeing null releases nothing, so it is not counted as a free.
    if (p != nullptr && countingDepth > 0)
        ++threadFrees;
}
} // namespace

namespace tamzo::test
{
// Counters may nest because each keeps its own starting totals. If an outer one starts at 0 and an
// inner one at 3, two more allocations make the inner report 2 and the outer 5.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : allocationsAtStart (threadAllocations), freesAtStart (threadFrees), bytesAtStart (threadBytes)
{
    ++countingDepth;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // The depth is thread-local, so the object must be destroyed on the thread that created it for
    // this to undo the increment.
    --countingDepth;
}

// Reads the totals of the calling thread, so the result only has meaning on the thread that
// created the counter.
long ScopedAllocationCounter::allocations() const noexcept { return threadAllocations - allocationsAtStart; }
long ScopedAllocationCounter::frees() const noexcept { return threadFrees - freesAtStart; }
long long ScopedAllocationCounter::bytesAllocated() const noexcept { return threadBytes - bytesAtStart; }
bool ScopedAllocationCounter::isAvailable() noexcept { return TAMZO_COUNT_ALLOCATIONS != 0; }
} // namespace tamzo::test

#if TAMZO_COUNT_ALLOCATIONS
extern "C"
{
// The C library's allocator under its internal names. Calling malloc from the replacement below
// would call the replacement again without end.
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;
void __libc_free (void*) noexcept;

void* malloc (std::size_t size) noexcept
{
    noteAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    // The product only feeds the byte total. Both factors are passed on separately so that the C
    // library can check their product for overflow itself.
    noteAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    // A realloc counts as one free and one allocation of the whole new size: growing 100 bytes to
    // 200 adds 200 bytes, not 100. With a null pointer it counts as a plain allocation, even for
    // size 0, while a live pointer with size 0 counts as a free only.
    noteFree (p);
    if (size > 0 || p == nullptr)
        noteAllocation (size);
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation (size);
    // Goes straight to the C library rather than through memalign above, which would count the
    // same block twice.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // The alignment must be a power of two and at least the size of a pointer. For 24, 24 & 23 is
    // 16, so it is refused; 32 & 31 is 0, so it passes. Refused calls are not counted.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation (size);
    auto* p = __libc_memalign (alignment, size);
    // Errors are returned rather than thrown, and *result is written only on success.
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void free (void* p) noexcept
{
    noteFree (p);
    __libc_free (p);
}
}

//==============================================================================
// operator new and delete go through the functions above, where the counting happens.
namespace
{
void* allocateOrThrow (std::size_t size)
{
    // operator new must return a non-null pointer even for size 0, whereas malloc (0) may return
    // null, which would look like a failure here. One byte is requested instead.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    // Alignments below the size of a pointer are raised to it, so on a 64-bit system a request for
    // 4 becomes 8. Null on failure is what the nothrow operators return directly; the throwing
    // ones turn it into bad_alloc.
    return ::aligned_alloc (std::max ((std::size_t) alignment, sizeof (void*)), size == 0 ? 1 : size);
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }

// The operators above take their blocks from malloc or aligned_alloc, and free accepts both. The
// size and alignment arguments are therefore not needed, and each delete is counted once, inside
// free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
#endif
