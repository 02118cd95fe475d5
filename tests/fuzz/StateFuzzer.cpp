// libFuzzer target: arbitrary bytes through every road by which a state document from outside
// (a preset file, a host blob) reaches the processor. Built only with clang; see
// tests/CMakeLists.txt. Run for a bounded time, for example:
//   build-fuzz/tests/tamzo_state_fuzzer -max_total_time=600 -max_len=65536 \
//       -dict=tests/fuzz/state.dict fuzz-corpus tests/fuzz/seeds

#include "FuzzEnvironment.h"
#include "state/StateFuzzDriver.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
tamzo::fuzz::FuzzEnvironment* environment = nullptr;
unsigned int runs = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    environment = &tamzo::fuzz::startFuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tamzo::fuzz::noteInput (size);
    // Saving is slow and depends on the input only through what was restored: one run in 64.
    const auto violation = tamzo::test::exerciseStateInput (*environment->processor, data, size, (++runs & 63) == 0);
    if (! violation.empty())
        tamzo::fuzz::reportFinding (("state rule broken: " + violation).c_str());
    return 0;
}
