/*
 * Asks a question with two buttons and hands the index of the clicked one to a stored callback.
 * show stores the callback; buttonClicked and dismiss both hide the prompt and clear it, so one
 * question gets at most one answer. The component is reused between questions, and resized lays
 * out its parts inside the panel that paint draws 6 px in from the edges.
 */
#include "ui/editor/SequencerBarPromptOverlay.h"

#include "ui/editor/PromptPanelPainter.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"

SequencerBarPromptOverlay::SequencerBarPromptOverlay()
{
    setWantsKeyboardFocus (true);

    tamzo::ui::styleLabel (messageLabel, 12.0f, juce::Justification::centred);
    messageLabel.setFont (TamzoFonts::semiBold (12.0f));
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa3a3a3));
    addAndMakeVisible (messageLabel);

    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        auto& button = buttons[(size_t) i];
        button.setUseMediumFont (true);
        button.setFontHeight (11.0f);
        button.setCustomTextColour (true, juce::Colour (0xff979696));
        button.setUseCustomFill (false);
        button.onClick = [this, i] { buttonClicked (i); };
        addAndMakeVisible (button);
    }
    setVisible (false);
}

SequencerBarPromptOverlay::~SequencerBarPromptOverlay() = default;

void SequencerBarPromptOverlay::show (const juce::String& message, juce::StringArray labels, std::function<void (int)> onResult)
{
    buttonLabels = std::move (labels);
    resultCallback = std::move (onResult);

    messageLabel.setText (message.toUpperCase(), juce::dontSendNotification);
    // StringArray returns an empty string past its end, so a missing label leaves its button
    // blank.
    for (int i = 0; i < (int) buttons.size(); ++i)
        buttons[(size_t) i].setButtonText (buttonLabels[i]);

    setVisible (true);
    toFront (false);
    // A component that is not on screen cannot take the focus; with it, Escape reaches keyPressed.
    if (isShowing())
        tamzo::ui::takeKeyboardFocus (*this);
    resized();
    repaint();
}

void SequencerBarPromptOverlay::dismiss()
{
    setVisible (false);
    resultCallback = nullptr;
}

void SequencerBarPromptOverlay::buttonClicked (int index)
{
    // The copy is called after the member is cleared, so the callback may call show again without
    // its new callback being wiped here.
    auto callback = resultCallback;
    setVisible (false);
    resultCallback = nullptr;
    if (callback)
        callback (index);
}

bool SequencerBarPromptOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! tamzo::ui::isPlainEscape (key))
        return false;
    dismiss();
    return true;
}

void SequencerBarPromptOverlay::resized()
{
    auto content = juce::Rectangle<int> (20, 20, juce::jmax (getWidth() - 40, 0), juce::jmax (getHeight() - 40, 0));
    messageLabel.setBounds (content.removeFromTop (juce::jmin (18, content.getHeight())));
    content.removeFromTop (juce::jmin (12, content.getHeight()));

    // The halves and the 4 px gap fill the content: at width 240 the content is 200 wide, half is
    // (228 - 32) / 2 = 98, and 98 + 4 + 98 = 200.
    const int half = (juce::jmax (getWidth() - 12, 28) - 32) / 2;
    buttons[0].setBounds (content.removeFromLeft (juce::jmin (content.getWidth(), half)));
    content.removeFromLeft (juce::jmin (4, content.getWidth()));
    buttons[1].setBounds (content.removeFromLeft (juce::jmin (content.getWidth(), half)));
}

void SequencerBarPromptOverlay::paint (juce::Graphics& g)
{
    tamzo::ui::paintPromptPanel (g, { 6, 6, juce::jmax (getWidth() - 12, 0), juce::jmax (getHeight() - 12, 0) },
                                 { 0x29, 0x1c, 0x14, 0x0d });
}
