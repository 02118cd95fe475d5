#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace tamzo
{
// An immutable snapshot behind a shared pointer, swapped by a publisher and taken by readers
// that must never wait: libstdc++'s atomic shared_ptr hides a lock that the audio thread could
// block on. A reader only counts itself in, reads one pointer and copies the shared_ptr it
// points at. The publisher keeps its own reference to every object it ever published and lets
// go of one only when no reader can still reach it and nobody else holds it, so the reference
// a reader drops is never the last one and the free always happens on the publishing side.
//
// Publishers must be serialised by the caller; load() may run on any thread at any time.
template <typename T>
class PublishedSnapshot
{
public:
    PublishedSnapshot() = default;

    PublishedSnapshot& operator= (std::shared_ptr<T> object)
    {
        store (std::move (object));
        return *this;
    }

    // Never waits, never allocates, never frees.
    std::shared_ptr<T> load() const noexcept
    {
        readersInside.fetch_add (1);
        const auto* holder = current.load();
        auto copy = holder != nullptr ? holder->object : std::shared_ptr<T>();
        readersInside.fetch_sub (1);
        return copy;
    }

    void store (std::shared_ptr<T> object)
    {
        holders.push_back (std::make_unique<Holder> (Holder { std::move (object) }));
        current.store (holders.back().get());
        collect();
    }

    // Frees the objects that are no longer published and that only this side still holds.
    // A reader counted in may be about to copy any holder it saw, so nothing goes while one is;
    // the next call tries again. Once the count is seen at zero after the swap, every later
    // reader sees the current holder, and a use count of one means nobody can copy the object.
    void collect() noexcept
    {
        if (readersInside.load() != 0)
            return;

        const auto* live = current.load();
        holders.erase (std::remove_if (holders.begin(), holders.end(),
                                       [live] (const std::unique_ptr<Holder>& holder)
                                       {
                                           return holder.get() != live
                                                  && (holder->object == nullptr || holder->object.use_count() == 1);
                                       }),
                       holders.end());
    }

    // Objects the publisher still keeps alive, the published one included.
    size_t numHeld() const noexcept { return holders.size(); }

private:
    struct Holder
    {
        std::shared_ptr<T> object;
    };

    std::atomic<const Holder*> current { nullptr };
    mutable std::atomic<int> readersInside { 0 };
    std::vector<std::unique_ptr<Holder>> holders;

    JUCE_DECLARE_NON_COPYABLE (PublishedSnapshot)
};

// The publisher's own reference to every texture buffer and every text it hands towards the
// audio thread (inside a texture set or a preview request). A voice may hold a buffer, and a
// copied state a path, long after the set that brought them is gone; as long as this keeps a
// reference, the audio thread's release is never the last one. Publisher side only.
class TextureReferenceKeeper
{
public:
    void keep (const std::shared_ptr<juce::AudioBuffer<float>>& buffer)
    {
        if (buffer == nullptr)
            return;
        for (const auto& kept : buffers)
            if (kept == buffer)
                return;
        buffers.push_back (buffer);
    }

    void keep (const juce::String& text)
    {
        // The empty string is static and never freed.
        if (text.isEmpty())
            return;
        for (const auto& kept : texts)
            if (kept.getCharPointer().getAddress() == text.getCharPointer().getAddress())
                return;
        texts.push_back (text);
    }

    // Lets go of whatever nobody else holds; only this side can then free it.
    void collect() noexcept
    {
        buffers.erase (std::remove_if (buffers.begin(), buffers.end(),
                                       [] (const auto& buffer) { return buffer.use_count() == 1; }),
                       buffers.end());
        texts.erase (std::remove_if (texts.begin(), texts.end(),
                                     [] (const juce::String& text) { return text.getReferenceCount() == 1; }),
                     texts.end());
    }

    size_t numBuffers() const noexcept { return buffers.size(); }
    size_t numTexts() const noexcept { return texts.size(); }

private:
    std::vector<std::shared_ptr<juce::AudioBuffer<float>>> buffers;
    std::vector<juce::String> texts;
};
} // namespace tamzo
