#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small stereo level meter: two rows of thirteen level segments and a clip square, 82 x 9 pixels
// from its top-left corner. Its owner says how many segments are lit.
class OutputMeterComponent : public juce::Component
{
public:
    void setLevels (int litLeft, int litRight, bool clipLeft, bool clipRight);

    int getLitLeft() const { return litSegmentsLeft; }
    int getLitRight() const { return litSegmentsRight; }
    bool getClipLeft() const { return clipLeft; }
    bool getClipRight() const { return clipRight; }

    static juce::Colour segmentColour (int index, bool lit);

    void paint (juce::Graphics& g) override;

private:
    int litSegmentsLeft = 0, litSegmentsRight = 0;
    bool clipLeft = false, clipRight = false;
};
