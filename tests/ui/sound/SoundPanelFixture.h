#pragma once

#include "support/BlockRunner.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/sound/SoundDesignPanel.h"

#include <functional>
#include <memory>

namespace tamzo::test
{
// The sound panel at the editor's size on a processor of its own, in a temporary home.
class SoundPanelTest : public GuiTest
{
protected:
    static constexpr int panelWidth = 1113, panelHeight = 508;
    // The content height of every section at that size: the line the bottom rows align on.
    static constexpr int d = panelHeight - 69;

    TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = makeProcessor (Wrapper::standalone);
    std::unique_ptr<SoundDesignPanel> panel;

    void SetUp() override
    {
        panel = std::make_unique<SoundDesignPanel> (*processor);
        panel->setSize (panelWidth, panelHeight);
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        panel.reset();
    }

    // Edits the voice under the lock, then shows it in the panel.
    void selectVoice (int voice, const std::function<void (PLOVEKAudioProcessor::DrumVoiceState&)>& edit = {})
    {
        if (edit)
            editLiveState (*processor, [&] (PLOVEKAudioProcessor& p) { edit (p.voiceStates[(size_t) voice]); });
        panel->selectedVoice = voice;
        panel->refreshFromVoiceState();
    }

    PLOVEKAudioProcessor::DrumVoiceState voiceState (int voice)
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->voiceStates[(size_t) voice];
    }

    // Bounds of a control in its section's content.
    static juce::Rectangle<int> at (const juce::Component& c) { return c.getBounds(); }
};
} // namespace tamzo::test
