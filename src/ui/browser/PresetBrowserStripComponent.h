#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tamzo::ui
{
// A name split around the word that says what kind of item it is: the text before it, the token as
// drawn (empty when none is drawn) and the text after it.
struct PresetNameParts
{
    juce::String prefix, token, suffix;

    bool operator== (const PresetNameParts& other) const
    {
        return prefix == other.prefix && token == other.token && suffix == other.suffix;
    }
};

// Upper-cases the name and finds the token's words in it as whole words, ignoring case and the
// separators between them; a name without them gets the token appended when `showTokenWhenUnmatched`.
PresetNameParts formatPresetNameWithType (juce::String name, juce::String token, bool showTokenWhenUnmatched);

// One piece of a drawn name and where it goes.
struct PresetNameSegment
{
    juce::String text;
    juce::Rectangle<int> bounds;
    bool isToken = false;
};

// Where the parts of a name go in an area: the token whole, the prefix and suffix sharing what is
// left in proportion to their widths, each shortened with "..." as needed. Empty parts give no
// segment. Not used when the token is empty (the prefix is then fitted into the whole area).
std::vector<PresetNameSegment> layoutPresetNameParts (const juce::Font& font, const PresetNameParts& parts,
                                                      juce::Rectangle<int> area);
} // namespace tamzo::ui

// The patch field of the header strip: the patch name with its "PATCH" token, and the previous and
// next arrows.
class PatchBrowserFieldComponent : public juce::Component
{
public:
    PatchBrowserFieldComponent();
    ~PatchBrowserFieldComponent() override;

    enum Part
    {
        none = 0,
        name = 1,
        previousArrow = 2,
        nextArrow = 3
    };

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // Trimmed and upper-cased; "-" when blank. Repaints even when nothing changed.
    void setPatchName (juce::String newName);
    const juce::String& getPatchName() const { return patchName; }

    // The part under a position of this field.
    int partAt (juce::Point<int> position) const;
    juce::Rectangle<int> getPreviousBox() const;
    juce::Rectangle<int> getNextBox() const;

    int getHoveredPart() const { return hoveredPart; }
    int getPressedPart() const { return pressedPart; }

    std::function<void()> onNameClicked;
    std::function<void()> onPreviousClicked;
    std::function<void()> onNextClicked;

private:
    int arrowSize() const { return juce::jmax (getHeight(), 5); }

    juce::String patchName { "-" };
    std::unique_ptr<juce::Drawable> previousIcon, nextIcon;
    int hoveredPart = none;
    int pressedPart = none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBrowserFieldComponent)
};

// The Kit, Drum Preset and Sequence fields: a name split around its type token, with a down chevron,
// drawn as one segment of a joined group.
class BrowserFieldButton : public juce::Button
{
public:
    enum class Affordance
    {
        chevron
    };

    BrowserFieldButton (juce::String buttonName, Affordance affordance);
    ~BrowserFieldButton() override;

    // Trimmed and upper-cased; "-" when blank. Repaints even when nothing changed.
    void setDisplayText (juce::String newText);
    // Repaints only when the token or the flag changes.
    void setPresetTypeToken (juce::String token, bool showWhenUnmatched);
    // 0 alone, 1 first, 2 middle, 3 last: which corners are rounded and whether a divider leads.
    void setSegmentPosition (int position);

    const juce::String& getDisplayText() const { return displayText; }
    const juce::String& getPresetTypeToken() const { return presetTypeToken; }
    bool getShowTokenWhenUnmatched() const { return showTokenWhenUnmatched; }
    int getSegmentPosition() const { return segmentPosition; }
    tamzo::ui::PresetNameParts getNameParts() const { return { namePrefix, tokenPart, nameSuffix }; }

    // Where the name is drawn, leaving room for the chevron.
    juce::Rectangle<int> getTextArea() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    void updateParts();

    juce::String displayText;
    juce::String namePrefix, tokenPart, nameSuffix;
    Affordance affordance;
    int segmentPosition = 0;
    juce::String presetTypeToken;
    bool showTokenWhenUnmatched = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserFieldButton)
};

// The header's row of library names: patch (with its arrows), kit, the selected lane's drum and
// sequence. It paints nothing itself; clicks go out through the six callbacks.
class PresetBrowserStripComponent : public juce::Component
{
public:
    PresetBrowserStripComponent();
    ~PresetBrowserStripComponent() override;

    void resized() override;

    // Lanes outside 0..8 count as lane 8; the drum field's token is that lane's name.
    void setSelectedDrumIndex (int index);
    // Without the referenced assets, the kit, drum and sequence fields show their texts alone.
    void setReferencedAssetsReady (bool ready);

    int getSelectedDrumIndex() const { return selectedDrumIndex; }
    bool areReferencedAssetsReady() const { return referencedAssetsReady; }

    std::function<void()> onPatchNameClicked;
    std::function<void()> onPreviousPatchClicked;
    std::function<void()> onNextPatchClicked;
    std::function<void()> onKitClicked;
    std::function<void()> onDrumPresetClicked;
    std::function<void()> onSequenceClicked;

    PatchBrowserFieldComponent patchField;
    BrowserFieldButton kitField { "Kit", BrowserFieldButton::Affordance::chevron };
    BrowserFieldButton drumPresetField { "Drum Preset", BrowserFieldButton::Affordance::chevron };
    BrowserFieldButton sequenceField { "Sequence", BrowserFieldButton::Affordance::chevron };

private:
    juce::String drumToken() const;

    int selectedDrumIndex = 0;
    bool referencedAssetsReady = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserStripComponent)
};
