#pragma once

#include "ui/kit/SequencerActionButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The in-window prompt: a dimmed layer over its owner's area with a centred panel holding a title, a
// message and up to three buttons. A button press hides it and reports the button's index once; a
// press outside the panel hides it and reports nothing. A result callback may show the next prompt.
class ExportModalOverlay : public juce::Component
{
public:
    ExportModalOverlay();
    ~ExportModalOverlay() override;

    std::function<void (bool)> onVisibilityChanged;

    juce::Label titleLabel, messageLabel, detailLabel;
    std::array<SequencerActionButton, 3> buttons;
    juce::StringArray buttonLabels;
    std::function<void (int)> resultCallback;
    std::unique_ptr<juce::Drawable> exportTitleDrawable;
    bool drawsExportTitle = false;

    void show (juce::String title, juce::String message, juce::StringArray labels, std::function<void (int)> onResult,
               juce::String detailText = {});

    // The panel inside the overlay's bounds.
    juce::Rectangle<int> getPanelBounds() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (int index);
    void hide();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportModalOverlay)
};
