// libFuzzer target: arbitrary bytes through the property-list reader that host preset files go
// through, in both forms. Seeded with the host preset fixtures and damaged lists
// (tests/library/fixtures/host-presets). For example:
//   build-fuzz/tests/tamzo_plist_fuzzer -max_total_time=600 -max_len=32768 corpus \
//       tests/library/fixtures/host-presets/xml tests/library/fixtures/host-presets/binary \
//       tests/library/fixtures/host-presets/hostile
//
// Beyond not crashing, the reader must not hold more memory at once than a small multiple of the
// input: every allocation it makes is counted through the sanitizer's allocator hooks.

#include "FuzzEnvironment.h"
#include "library/PropertyList.h"

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
thread_local bool counting = false;
thread_local long long liveBytes = 0, peakBytes = 0;

void onAllocate (const volatile void*, size_t size)
{
    if (! counting)
        return;
    liveBytes += (long long) size;
    peakBytes = std::max (peakBytes, liveBytes);
}

void onFree (const volatile void* pointer)
{
    if (counting)
        liveBytes -= (long long) __sanitizer_get_allocated_size (const_cast<const void*> (pointer));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tamzo::fuzz::startFuzzEnvironment();
    __sanitizer_install_malloc_and_free_hooks (onAllocate, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tamzo::fuzz::noteInput (size);
    liveBytes = peakBytes = 0;
    counting = true;
    auto dictionary = tamzo::plist::readDictionary (data, size);
    counting = false;

    // An XML list becomes a tree of elements of some hundred bytes each, a binary one a value per
    // entry: both in proportion to the input, plus a fixed allowance.
    if (peakBytes > 64 * (long long) size + (1 << 20))
    {
        std::fprintf (stderr, "%lld bytes held at once for %zu bytes of input\n", peakBytes, size);
        tamzo::fuzz::reportFinding ("memory out of proportion to the input");
    }

    if (dictionary.has_value())
        for (const auto& [key, value] : dictionary->entries)
            if (value.data.getSize() > size || (size_t) value.text.getNumBytesAsUTF8() > 4 * size)
                tamzo::fuzz::reportFinding ("a value larger than the input");
    return 0;
}
