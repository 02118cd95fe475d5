#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PLOVEKAudioProcessor;

// The box in which the user picks, auditions and clears the texture sample of a tone voice. It lies
// over the whole sound panel and stays hidden until the panel's texture button opens it.
class TextureBrowserOverlay : public juce::Component
{
public:
    explicit TextureBrowserOverlay (PLOVEKAudioProcessor& processorToUse);
    ~TextureBrowserOverlay() override;

    // Stops a running audition and hides the box; nothing when it is hidden.
    void closeBrowser();

    // Shows the rows again for the voice it was opened for (the panel's refresh of a tone voice).
    void refreshRows();

    int targetVoice = -1;

private:
    PLOVEKAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextureBrowserOverlay)
};
