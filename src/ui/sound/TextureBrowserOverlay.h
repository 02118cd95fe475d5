#pragma once

#include "ui/kit/SequencerActionButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PLOVEKAudioProcessor;

// The box in which the user picks, auditions and clears the texture sample of a tone voice. It lies
// over the whole sound panel, darkens it, and floats its box beside the panel's texture button.
class TextureBrowserOverlay : public juce::Component, private juce::ListBoxModel
{
public:
    explicit TextureBrowserOverlay (PLOVEKAudioProcessor& processorToUse);
    ~TextureBrowserOverlay() override;

    struct TextureItem
    {
        juce::File file;
        juce::String displayName, relativePath, fullPath;
    };

    // Opens the box for a voice beside `anchor` (the texture button, in overlay coordinates), or
    // closes it when it is open: the button toggles it. Nothing for a voice without textures.
    void showForVoice (int voice, juce::Rectangle<int> anchor);

    // Stops a running audition and hides the box; nothing when it is hidden.
    void closeBrowser();

    // Removes the voice's texture; the row's CLEAR keeps the box open, the footer's closes it.
    void clearCurrentTexture (bool closeAfterwards);

    // Shows the rows again for the voice it was opened for (the panel's refresh of a tone voice).
    void refreshRows();

    // The floating box, from the number of rows and the anchor.
    juce::Rectangle<int> getPanelBounds() const;
    int getVisibleRowCount() const;

    void previewItem (int row);
    void loadItem (int row);

    // Every failure goes here, once, with its title; the house alert unless a test listens.
    std::function<void (const juce::String& title, const juce::String& message)> showFailure;
    // Called after the box has opened (the panel unlights its sections).
    std::function<void()> onOpened;

    juce::ListBox& getList() { return textureList; }
    SequencerActionButton& getClearButton() { return clearButton; }
    SequencerActionButton& getCancelButton() { return cancelButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // The voice it was last opened for (-1 before), and the rows of that opening.
    int targetVoice = -1;
    std::vector<TextureItem> items;

    class RowComponent;

private:
    class ScrollbarLookAndFeel;

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

    juce::String currentTexturePath() const;
    void reloadRows();
    void fail (const juce::String& title, const juce::String& message) const;

    PLOVEKAudioProcessor& processor;
    juce::ListBox textureList { "Texture List" };
    SequencerActionButton clearButton, cancelButton;
    std::unique_ptr<ScrollbarLookAndFeel> scrollbarLookAndFeel;
    std::unique_ptr<juce::Drawable> titleDrawable;
    juce::Rectangle<int> anchorBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextureBrowserOverlay)
};

// One texture row: its name, and on hover PREVIEW and LOAD (CLEAR on the current texture's row).
class TextureBrowserOverlay::RowComponent : public juce::Component
{
public:
    explicit RowComponent (TextureBrowserOverlay& ownerToUse);

    // 0 none, 1 PREVIEW, 2 LOAD or CLEAR.
    int hitZoneAt (juce::Point<int> position) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    TextureBrowserOverlay& owner;
    juce::String label;
    int rowIndex = 0;
    bool isCurrentTexture = false;
    int hoverZone = 0;

private:
    juce::Rectangle<int> zoneBounds (int zone) const;
    void setZone (int zone, bool alwaysRepaint);
};
