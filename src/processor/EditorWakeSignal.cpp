#include "processor/EditorWakeSignal.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace tamzo
{
#if JUCE_LINUX || JUCE_BSD
// An event counter in the message loop's poll set: a write from any thread makes the loop call back.
struct EditorWakeSignal::Channel
{
    explicit Channel (EditorWakeSignal& ownerToCall) : counter (std::make_shared<Counter> (ownerToCall)) {}

    ~Channel() { stopWatching(); }

    void startWatching()
    {
        if (watched || counter->descriptor < 0)
            return;
        // The loop may still hold the callback for one round after the signal is gone.
        juce::LinuxEventLoop::registerFdCallback (counter->descriptor, [weak = std::weak_ptr<Counter> (counter)] (int)
        {
            if (auto live = weak.lock())
                live->take();
        });
        watched = true;
    }

    void stopWatching()
    {
        if (! watched)
            return;
        juce::LinuxEventLoop::unregisterFdCallback (counter->descriptor);
        watched = false;
    }

    void post() noexcept
    {
        if (counter->descriptor >= 0)
        {
            [[maybe_unused]] const auto result = ::eventfd_write (counter->descriptor, 1);
        }
    }

    struct Counter
    {
        explicit Counter (EditorWakeSignal& ownerToCall) : owner (ownerToCall) {}
        ~Counter()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }

        void take()
        {
            // Emptied before the call, so that a notify during it is not lost.
            eventfd_t count = 0;
            [[maybe_unused]] const auto result = ::eventfd_read (descriptor, &count);
            owner.deliver();
        }

        EditorWakeSignal& owner;
        const int descriptor = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    };

    std::shared_ptr<Counter> counter;
    bool watched = false;
};
#else
// Without a message loop that watches descriptors, a slow look at a flag while someone listens.
struct EditorWakeSignal::Channel : private juce::Timer
{
    explicit Channel (EditorWakeSignal& ownerToCall) : owner (ownerToCall) {}
    ~Channel() override { stopTimer(); }

    void startWatching() { startTimerHz (5); }
    void stopWatching() { stopTimer(); }
    void post() noexcept { posted.store (true); }

    void timerCallback() override
    {
        if (posted.exchange (false))
            owner.deliver();
    }

    EditorWakeSignal& owner;
    std::atomic<bool> posted { false };
};
#endif

EditorWakeSignal::EditorWakeSignal() : channel (std::make_unique<Channel> (*this)) {}

EditorWakeSignal::~EditorWakeSignal() = default;

void EditorWakeSignal::setListener (const void* owner, std::function<void()> onWake)
{
    listenerOwner = owner;
    listener = std::move (onWake);
    channel->startWatching();
}

void EditorWakeSignal::removeListener (const void* owner)
{
    if (owner != listenerOwner)
        return;
    listenerOwner = nullptr;
    listener = nullptr;
    channel->stopWatching();
}

void EditorWakeSignal::signal() noexcept { channel->post(); }

void EditorWakeSignal::deliver()
{
    if (listener)
        listener();
}
} // namespace tamzo
