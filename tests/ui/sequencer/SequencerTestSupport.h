#pragma once

#include "support/BlockRunner.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/sequencer/SequencerPanel.h"

#include <functional>

namespace tamzo::test
{
// A sequencer panel at its standard size on a standalone processor whose pattern starts empty (one
// bar, every lane 16 steps) with the host parameters in line with it.
class SequencerPanelTest : public GuiTest
{
protected:
    static constexpr int panelWidth = 1113, panelHeight = 487;

    SequencerPanelTest()
    {
        setPattern ([] (PLOVEKAudioProcessor::Pattern&) {});
        panel = std::make_unique<SequencerPanel> (*processor);
        panel->setSize (panelWidth, panelHeight);
    }

    ~SequencerPanelTest() override { panel.reset(); }

    // Writes the pattern (starting from the empty one) and brings the host parameters in line.
    void setPattern (const std::function<void (PLOVEKAudioProcessor::Pattern&)>& edit)
    {
        {
            const juce::SpinLock::ScopedLockType lock (processor->stateLock);
            processor->pattern = makeEmptyPattern (16);
            edit (processor->pattern);
        }
        processor->syncAutomationParametersFromState (false);
        if (panel != nullptr)
            panel->refreshFromProcessor();
    }

    PLOVEKAudioProcessor::LanePattern lane (int index) const
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->pattern.lanes[(size_t) index];
    }

    // The host parameter of a step field ("On", "Velocity", "Pitch") by its id, kickStep01On and so on.
    float stepParameter (int laneIndex, int step, const char* field) const
    {
        static const char* prefixes[] = { "kick", "snare", "hH", "hHOpen", "clap", "tom1", "tom2", "tom3", "crash" };
        const auto id = juce::String (prefixes[laneIndex]) + "Step" + juce::String (step + 1).paddedLeft ('0', 2) + field;
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                return p->getValue();
        ADD_FAILURE() << "no parameter " << id;
        return -1.0f;
    }

    // A cell of the grid in the panel's coordinates.
    juce::Rectangle<int> cellInPanel (int laneIndex, int column) const
    {
        return panel->grid.geometry().cell (laneIndex, column) + panel->grid.getPosition();
    }

    juce::Point<float> cellCentre (int laneIndex, int column) const { return cellInPanel (laneIndex, column).getCentre().toFloat(); }

    TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = makeProcessor (Wrapper::standalone);
    std::unique_ptr<SequencerPanel> panel;
};
} // namespace tamzo::test
