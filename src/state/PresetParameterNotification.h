#pragma once

#include <cmath>

class PLOVEKAudioProcessor;

namespace tamzo
{
// The notifying parameter push that the calling thread is making right now, while the state
// is pushed to the host. The processor's own parameter listener hears that push synchronously
// on the same thread and must not take it back as a host edit. Per thread, so a genuine host
// change arriving on another thread at the same moment is never mistaken for the echo.
struct PresetParameterNotification
{
    const PLOVEKAudioProcessor* processor = nullptr;
    int parameterIndex = -1;
    float value = 0.0f;
};

// Empty unless a notifying push is in progress on this thread. Constant-initialised, so
// reading it from any thread neither constructs nor allocates anything.
inline thread_local PresetParameterNotification presetParameterNotification {};

// True when a change of parameter `parameterIndex` to `newValue` is the echo of the push
// recorded on this thread for `processor`.
inline bool isPresetParameterEcho (const PLOVEKAudioProcessor& processor, int parameterIndex, float newValue) noexcept
{
    const auto& record = presetParameterNotification;
    return record.processor == &processor
           && record.parameterIndex == parameterIndex
           && std::abs (record.value - newValue) <= 1.0e-7f;
}

// Names one push for its lifetime and puts the thread's previous record back afterwards,
// so nested pushes on one thread restore the outer record.
class ScopedPresetParameterNotification
{
public:
    ScopedPresetParameterNotification (const PLOVEKAudioProcessor& processor, int parameterIndex, float value) noexcept
        : previous (presetParameterNotification)
    {
        presetParameterNotification = { &processor, parameterIndex, value };
    }

    ~ScopedPresetParameterNotification() noexcept { presetParameterNotification = previous; }

    ScopedPresetParameterNotification (const ScopedPresetParameterNotification&) = delete;
    ScopedPresetParameterNotification& operator= (const ScopedPresetParameterNotification&) = delete;

private:
    PresetParameterNotification previous;
};
} // namespace tamzo
