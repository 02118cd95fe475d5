#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tamzo
{
// How the audio thread, the host's threads and the processor's own edits wake an editor whose timers
// sleep. Before it stops a timer the editor arms the kinds of change that timer waits for; the first
// notify of an armed kind, from any thread, disarms that kind and has the listener called once on the
// message thread.
//
// A notify nobody waits for is one atomic load, so the audio thread may notify every block. The one
// that wakes writes to an event counter the message loop watches: one non-blocking system call, no
// lock and no allocation.
class EditorWakeSignal
{
public:
    enum Kind : unsigned
    {
        levels = 1u,   // a block had sound: the meter has a peak to take
        playback = 2u, // the shown step, a transport or the host's metre moved
        state = 4u,    // the GUI-refresh flag was raised
        everything = levels | playback | state
    };

    EditorWakeSignal();
    ~EditorWakeSignal();

    // Message thread. The editor that is woken, and its leaving: a later editor replaces an earlier
    // one, and an earlier one leaving does not stop the later one's wakes.
    void setListener (const void* owner, std::function<void()> onWake);
    void removeListener (const void* owner);

    // Any thread.
    void arm (unsigned kinds) noexcept { armed.fetch_or (kinds); }
    void notify (unsigned kinds) noexcept
    {
        if ((armed.load() & kinds) != 0 && (armed.fetch_and (~kinds) & kinds) != 0)
            signal();
    }
    bool isArmed (unsigned kinds) const noexcept { return (armed.load() & kinds) != 0; }

private:
    void signal() noexcept;
    void deliver();

    std::atomic<unsigned> armed { 0 };
    std::function<void()> listener;
    const void* listenerOwner = nullptr;

    struct Channel;
    std::unique_ptr<Channel> channel;

    JUCE_DECLARE_NON_COPYABLE (EditorWakeSignal)
};

// A flag that one side raises and the editor takes by exchange, which wakes the editor when raised.
class WakingFlag
{
public:
    WakingFlag (EditorWakeSignal& signalToWake, unsigned kind) noexcept : wake (signalToWake), wakeKind (kind) {}

    void store (bool value) noexcept
    {
        flag.store (value);
        if (value)
            wake.notify (wakeKind);
    }
    bool exchange (bool value) noexcept
    {
        const auto old = flag.exchange (value);
        if (value)
            wake.notify (wakeKind);
        return old;
    }
    bool load() const noexcept { return flag.load(); }
    WakingFlag& operator= (bool value) noexcept
    {
        store (value);
        return *this;
    }

private:
    std::atomic<bool> flag { false };
    EditorWakeSignal& wake;
    const unsigned wakeKind;
};
} // namespace tamzo
