/*
 * Exercises a signal that carries news from other threads to one listener running in the message
 * loop. Kinds are bits of a mask: a kind has to be armed before a notify counts, and the wake uses
 * up that arming while other armed kinds keep theirs. The fixture registers a callback that counts
 * wakes, so a test arms, notifies, runs the loop and reads the count.
 */
#include "processor/EditorWakeSignal.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using tamzo::EditorWakeSignal;

// The message loop of the test thread, run until the condition holds or a second has passed.
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 100 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

class EditorWake : public ::testing::Test
{
protected:
    // The callback captures this; the destructor body removes it before the members it touches are
    // destroyed.
    EditorWake() { signal.setListener (this, [this] { ++wakes; }); }
    ~EditorWake() override { signal.removeListener (this); }

    EditorWakeSignal signal;
    int wakes = 0;
};
} // namespace

TEST_F (EditorWake, TheFirstNotifyOfAnArmedKindWakesOnceOnTheMessageThread)
{
    signal.arm (EditorWakeSignal::levels | EditorWakeSignal::playback);
    std::thread audio ([this]
    {
        for (int i = 0; i < 3; ++i)
            signal.notify (EditorWakeSignal::levels);
    });
    audio.join();
    EXPECT_EQ (wakes, 0) << "delivered by the message loop, not on the notifying thread";
    EXPECT_TRUE (pumpUntil ([this] { return wakes == 1; }));
    // Keeps the loop running past the first wake, so a second message from the three notifies
    // would still be counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (wakes, 1);
    EXPECT_FALSE (signal.isArmed (EditorWakeSignal::levels));
    EXPECT_TRUE (signal.isArmed (EditorWakeSignal::playback)) << "the other kind still waits";

    // Without a new arming the same kind wakes nobody; the kind still armed does.
    signal.notify (EditorWakeSignal::levels);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (wakes, 1);
    signal.notify (EditorWakeSignal::playback | EditorWakeSignal::state);
    EXPECT_TRUE (pumpUntil ([this] { return wakes == 2; }));
}

TEST_F (EditorWake, AKindNobodyArmedWakesNobody)
{
    // Notified before anything is armed: the later arming must not deliver it retroactively.
    signal.notify (EditorWakeSignal::everything);
    signal.arm (EditorWakeSignal::playback);
    signal.notify (EditorWakeSignal::levels | EditorWakeSignal::state);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (wakes, 0);
}

TEST_F (EditorWake, ARaisedFlagWakesAndATakenOneDoesNot)
{
    tamzo::WakingFlag flag (signal, EditorWakeSignal::state);
    signal.arm (EditorWakeSignal::state);
    // Neither taking a flag that is down nor storing false counts as raising it.
    EXPECT_FALSE (flag.exchange (false));
    flag.store (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (wakes, 0);

    std::thread host ([&flag] { flag = true; });
    host.join();
    EXPECT_TRUE (pumpUntil ([this] { return wakes == 1; }));
    EXPECT_TRUE (flag.exchange (false));
    EXPECT_FALSE (flag.load());
}
