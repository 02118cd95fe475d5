/*
 * Shows a pop-up box over the sound panel that lists texture files and lets the user audition,
 * load or clear the texture of one drum voice. showForVoice sets targetVoice, anchorBounds and
 * items, and the list box then builds its rows from items. Each row turns a click position into a
 * zone and calls back into the overlay with its row index. Auditioning edits a copy of the
 * processor's state and plays it, while loading and clearing edit a snapshot and apply it. Closing
 * the box also stops a running audition.
 */
#include "ui/sound/TextureBrowserOverlay.h"

#include "library/LibraryFiles.h"
#include "library/TamzoPresetManager.h"
#include "processor/PluginProcessor.h"
#include "processor/SequencerTiming.h"
#include "state/StateTree.h"
#include "state/StateTreeIds.h"
#include "ui/browser/BrowserStyle.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/SharedPainters.h"
#include "ui/kit/TamzoFonts.h"
#include "ui/kit/UiAssets.h"
#include "ui/sound/TextureDiscovery.h"
#include "ui/sound/VoiceKinds.h"

namespace
{
constexpr int boxWidth = 430, rowHeight = 26, maxRows = 7, edgeMargin = 12;

const juce::Identifier textureFilePathId ("textureFilePath");
const juce::Identifier textureAmountId ("textureAmount");

constexpr auto previewFailedTitle = "TEXTURE PREVIEW FAILED";
constexpr auto loadFailedTitle = "TEXTURE LOAD FAILED";
constexpr auto clearFailedTitle = "TEXTURE CLEAR FAILED";
constexpr auto folderErrorTitle = "TEXTURE FOLDER ERROR";
constexpr auto unsupportedDrum = "This drum does not support texture loading.";
constexpr auto fileNotFound = "Texture file not found.";
constexpr auto noPresetManager = "Preset manager is not available.";

bool takesTexture (int voice) { return tamzo::sound::isToneVoice (voice); }

// A texture amount that would leave a new texture unheard.
bool isSilentAmount (const juce::var& amount)
{
    const auto value = tamzo::state::varToDouble (amount);
    return value < 0.0 || juce::jmin (value, 1.0) <= 0.0001;
}

// Tested again at each click, because the list is read when the box opens and a file may have been
// moved or deleted since.
bool isUsableFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.exists() && ! file.isDirectory();
}

juce::File factoryTextureFolder (const TamzoPresetManager& manager)
{
    return tamzo::textures::getInstalledFactoryTextureDirectoryForCommonRoot (manager.factoryTextureRoot, true);
}
} // namespace

//==============================================================================
class TextureBrowserOverlay::ScrollbarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool, bool) override
    {
        // The drawing below uses thumbStart as a y position, so it fits a vertical bar and nothing
        // else.
        if (! isVertical || thumbSize <= 0)
            return;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (juce::Rectangle<int> (x, y + 2, juce::jmax (0, width), juce::jmax (0, height - 4)).toFloat(), 1.5f);
        g.setColour (juce::Colour (0xffa3a3a3).withAlpha ((juce::uint8) 0x52));
        g.fillRoundedRectangle (juce::Rectangle<int> (x, thumbStart, width, thumbSize).toFloat(), 1.5f);
    }
};

//==============================================================================
TextureBrowserOverlay::TextureBrowserOverlay (PLOVEKAudioProcessor& processorToUse)
    : processor (processorToUse), scrollbarLookAndFeel (std::make_unique<ScrollbarLookAndFeel>())
{
    // Visibility doubles as the open flag: showForVoice, closeBrowser and paint all test it, so
    // the box has to start hidden.
    setVisible (false);
    // The overlay takes clicks itself as well as its children, which is how a click outside the
    // box reaches mouseDown.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    showFailure = [] (const juce::String& title, const juce::String& message)
    { tamzo::ui::showTamzoMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };

    textureList.setModel (this);
    textureList.setRowHeight (rowHeight);
    textureList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    textureList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    textureList.setColour (juce::ListBox::textColourId, juce::Colours::white);
    textureList.setOutlineThickness (0);
    auto* viewport = textureList.getViewport();
    viewport->setScrollBarsShown (true, false);
    viewport->setScrollBarThickness (4);
    viewport->getVerticalScrollBar().setAutoHide (false);
    // The scroll bar does not own this look-and-feel, so the destructor has to detach it again.
    viewport->getVerticalScrollBar().setLookAndFeel (scrollbarLookAndFeel.get());
    addAndMakeVisible (textureList);

    clearButton.setButtonText ("CLEAR");
    cancelButton.setButtonText ("CANCEL");
    for (auto* button : { &clearButton, &cancelButton })
    {
        button->setModalStyle (true);
        addAndMakeVisible (button);
    }
    // This button closes the box after clearing; the CLEAR zone on a row passes false and leaves
    // it open.
    clearButton.onClick = [this] { clearCurrentTexture (true); };
    cancelButton.onClick = [this] { closeBrowser(); };

    titleDrawable = tamzo::ui::loadSvgDrawable ("title-texture.svg");
}

TextureBrowserOverlay::~TextureBrowserOverlay()
{
    // Both links are cut before any member is destroyed, so the list and its scroll bar do not
    // refer to an object that is going away, whatever the order of the members.
    textureList.getViewport()->getVerticalScrollBar().setLookAndFeel (nullptr);
    textureList.setModel (nullptr);
}

void TextureBrowserOverlay::fail (const juce::String& title, const juce::String& message) const
{
    // An empty message becomes "Unknown Error", which previewItem relies on when it has no reason
    // to give. With no showFailure callback the failure passes silently.
    if (showFailure)
        showFailure (title, message.isEmpty() ? juce::String ("Unknown Error") : message);
}

//==============================================================================
void TextureBrowserOverlay::showForVoice (int voice, juce::Rectangle<int> anchor)
{
    if (! takesTexture (voice))
        return;
    auto* manager = processor.presetManager.get();
    if (manager == nullptr)
        return;

    if (auto folder = manager->ensureTextureDirectoryExists(); folder.failed())
    {
        fail (folderErrorTitle, folder.getErrorMessage());
        return;
    }

    // A call while the box is open closes it, whichever voice is asked for, so the same control
    // can open and close the box. Showing another drum's textures takes a second call.
    if (isVisible())
    {
        closeBrowser();
        return;
    }

    // Keeps the index within the nine voices, 0 to 8. The actions below test the same range again
    // before they index the voice arrays with it.
    targetVoice = juce::jlimit (0, 8, voice);
    anchorBounds = anchor;
    items.clear();

    if (manager->ensureTextureDirectoryExists().wasOk())
    {
        // Folder listings stay on this thread: opening the box is a user's click on a small folder.
        for (const auto& found : tamzo::textures::findBrowsableTextureFiles (manager->getTextureDirectory(),
                                                                            factoryTextureFolder (*manager)))
            items.push_back ({ found.file, found.file.getFileNameWithoutExtension().toUpperCase(), found.relativePath,
                               found.file.getFullPathName() });
    }
    // Has to follow the filling of items and anchorBounds, since the row count and the anchor
    // decide the box's size and place.
    reloadRows();

    // The box is made visible before it asks for focus, because JUCE gives keyboard focus to
    // components that are showing. Without focus, Escape would not reach keyPressed.
    setVisible (true);
    toFront (false);
    tamzo::ui::takeKeyboardFocus (*this);
    resized();
    repaint();
    if (onOpened)
        onOpened();
}

void TextureBrowserOverlay::closeBrowser()
{
    if (! isVisible())
        return;
    // Ends an audition that is still sounding, so it does not play on after the box has gone.
    // loadItem and clearCurrentTexture get the same effect by closing through here.
    processor.stopPresetBrowserPreview();
    setVisible (false);
}

void TextureBrowserOverlay::refreshRows() { reloadRows(); }

void TextureBrowserOverlay::reloadRows()
{
    // The list box keeps its own row count, so it must be told when items changes. This also sends
    // the rows through refreshComponentForRow again, which works out anew which one is the current
    // texture. The layout follows, because the box height depends on the row count and the CLEAR
    // button on whether a texture is loaded.
    textureList.updateContent();
    textureList.deselectAllRows();
    resized();
    textureList.repaint();
    repaint();
}

//==============================================================================
int TextureBrowserOverlay::getVisibleRowCount() const { return juce::jlimit (1, maxRows, (int) items.size()); }

juce::Rectangle<int> TextureBrowserOverlay::getPanelBounds() const
{
    // The height is a fixed 152 pixels plus 26 per row shown: 178 for an empty list, which still
    // counts as one row, and 334 from seven rows up, where the list scrolls.
    const int height = 152 + rowHeight * getVisibleRowCount();
    int top = anchorBounds.getBottom() + 8;
    // The box goes 8 pixels below the anchor if it fits, else above it. In a 600 high overlay with
    // three rows (height 230) and an anchor from y 400 to 440, the top would be 448 and the bottom
    // 678, past the limit of 588, so the top becomes 400 - 230 - 8 = 162.
    if (top + height > getHeight() - edgeMargin)
        top = juce::jmax (edgeMargin, anchorBounds.getY() - height - 8);
    int left = anchorBounds.getX();
    if (left + boxWidth > getWidth() - edgeMargin)
        left = getWidth() - boxWidth - edgeMargin;
    // Applied last so that the left margin wins when the overlay is too narrow for the box and
    // both margins.
    left = juce::jmax (edgeMargin, left);
    return { left, top, boxWidth, height };
}

void TextureBrowserOverlay::resized()
{
    // These offsets go with the ones in paint: the list ends 86 pixels plus the rows below the box
    // top, the dividing line is drawn at 99 plus the rows, and the buttons start at 110 plus the
    // rows. Change them together, along with the 152 in getPanelBounds.
    const auto box = getPanelBounds();
    const int rows = getVisibleRowCount();
    const bool hasTexture = processor.hasLoadedTextureSample (targetVoice);
    clearButton.setVisible (hasTexture);
    clearButton.setBounds (hasTexture ? juce::Rectangle<int> (box.getX() + 16, box.getY() + rowHeight * rows + 110, 92, 32)
                                      : juce::Rectangle<int>());
    cancelButton.setBounds (box.getX() + 314, box.getY() + rowHeight * rows + 110, 104, 32);
    textureList.setBounds (box.getX() + 16, box.getY() + 74, 402, rowHeight * rows + 12);
}

void TextureBrowserOverlay::paint (juce::Graphics& g)
{
    using namespace tamzo::ui;
    if (! isVisible())
        return;
    const auto box = getPanelBounds();
    const int rows = getVisibleRowCount();

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x94), 22, { 0, 8 }).drawForRectangle (g, box);
    {
        // Limits the rounded clip to this block; the border, title and texts after it are drawn
        // without it.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (box.toFloat(), 3.0f);
        g.reduceClipRegion (rounded);
        fillWithBackgroundTexture (g, box, juce::Colour (0xf018181a), 3.0f);
    }
    g.setColour (juce::Colour (0xff303033));
    // Moving the outline by half a pixel and shrinking it by one puts the one-pixel stroke on
    // whole pixels inside the box. For a box at x 100 and 430 wide the stroke is centred on 100.5
    // and 529.5.
    g.drawRoundedRectangle (box.toFloat().translated (0.5f, 0.5f).withSize (juce::jmax (0.0f, (float) box.getWidth() - 1.0f),
                                                                            juce::jmax (0.0f, (float) box.getHeight() - 1.0f)),
                            3.0f, 1.0f);

    const int x = box.getX(), y = box.getY();
    if (titleDrawable != nullptr)
    {
        const auto bounds = titleDrawable->getDrawableBounds();
        // The title is scaled to 8 pixels high and its width follows from its shape: a 120 by 10
        // drawing has aspect 12 and becomes 96 wide, with 398 as the limit. A drawing without
        // height gets width 0 and is skipped, which also avoids the division by zero.
        const float aspect = bounds.getHeight() > 0.0f ? bounds.getWidth() / bounds.getHeight() : 0.0f;
        const float width = juce::jmin (398.0f, 8.0f * aspect);
        if (width > 0.0f)
        {
            const juce::Rectangle<float> area ((float) x + 16.0f, (float) y + 22.0f, width, 8.0f);
            if (isUntintedSvgAsset (titleDrawable.get()))
                titleDrawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
            else
                drawTintedSvg (g, titleDrawable.get(), area, juce::Colour (0xff9f9d9d));
        }
    }
    else
    {
        g.setColour (juce::Colour (0xffcdcdcd));
        g.setFont (TamzoFonts::fontFromTypeface (TamzoFonts::montserratBoldTypeface(), 18.0f));
        g.drawFittedText ("TEXTURE", { x + 16, y + 14, 398, 24 }, juce::Justification::centredLeft, 1);
    }

    g.setColour (juce::Colour (0xff8d8d8d));
    g.setFont (TamzoFonts::regular (11.0f));
    g.drawFittedText ("PREVIEW OR LOAD A TEXTURE FOR THIS DRUM.", { x + 16, y + 38, 398, 22 },
                      juce::Justification::centredLeft, 1);

    if (items.empty())
    {
        g.setColour (juce::Colour (0xff7f7f7f));
        g.setFont (TamzoFonts::regular (12.0f));
        g.drawFittedText ("No textures found in the current textures folder.",
                          { x + 22, y + 94, 386, juce::jmax (0, box.getHeight() - 172) }, juce::Justification::centred, 2);
    }

    g.setColour (juce::Colour (0xff303033).withAlpha ((juce::uint8) 0xdb));
    g.fillRect (x + 12, y + rowHeight * rows + 99, 406, 1);
}

void TextureBrowserOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on bare parts of the box, between the list and the buttons, arrive here too and must
    // not close it.
    if (! getPanelBounds().contains (e.getEventRelativeTo (this).getPosition()))
        closeBrowser();
}

bool TextureBrowserOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a plain Escape closes the box. Other keys and combinations return false, so JUCE can
    // offer them to the parent components.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        closeBrowser();
        return true;
    }
    return false;
}

//==============================================================================
int TextureBrowserOverlay::getNumRows() { return (int) items.size(); }

// Gives the full path of the target voice's texture, or an empty string if it has none. The stored
// path is in the form made by normaliseTexturePath, so it is resolved first; only then can it be
// compared with an item's fullPath.
juce::String TextureBrowserOverlay::currentTexturePath() const
{
    if (targetVoice < 0 || targetVoice > 8)
        return {};
    juce::String stored;
    {
        // The spin lock covers just the copying of the string. Trimming and resolving the path
        // come after it is released, so other threads waiting for the lock are not held up by
        // them.
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        stored = processor.voiceStates[(size_t) targetVoice].textureFilePath;
    }
    stored = stored.trim();
    if (stored.isEmpty() || processor.presetManager == nullptr)
        return {};
    return processor.presetManager->resolveTexturePath (stored).getFullPathName();
}

// JUCE hands over ownership of the existing component, so it must be either returned or deleted
// here. A row number past the end of items has to give back a null pointer.
juce::Component* TextureBrowserOverlay::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row < 0 || row >= (int) items.size())
    {
        delete existing;
        return nullptr;
    }
    auto* rowComponent = dynamic_cast<RowComponent*> (existing);
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new RowComponent (*this);
    }
    // Components are reused for other rows as the list scrolls, so the index, label and current
    // mark are all written again each time.
    rowComponent->rowIndex = row;
    rowComponent->label = items[(size_t) row].displayName;
    rowComponent->isCurrentTexture = items[(size_t) row].fullPath == currentTexturePath();
    rowComponent->repaint();
    return rowComponent;
}

//==============================================================================
void TextureBrowserOverlay::previewItem (int row)
{
    if (row < 0 || row >= (int) items.size())
        return;
    // Comes before the checks, so the last audition falls silent even if this one then fails.
    processor.stopPresetBrowserPreview();

    if (targetVoice < 0 || targetVoice > 8)
        return fail (previewFailedTitle, "Invalid drum voice for texture preview.");
    if (! takesTexture (targetVoice))
        return fail (previewFailedTitle, unsupportedDrum);
    const auto& item = items[(size_t) row];
    if (! isUsableFile (item.file))
        return fail (previewFailedTitle, fileNotFound);
    auto* manager = processor.presetManager.get();
    if (manager == nullptr)
        return fail (previewFailedTitle, noPresetManager);

    // The audition works on a copy: the live voice keeps its own texture.
    const auto path = manager->normaliseTexturePath (item.file);
    auto tree = processor.captureCurrentStateSnapshot().createCopy();
    auto voiceNode = tamzo::state::getOrCreateIndexedChild (tree, StateTreeIds::voice, targetVoice);
    const auto amount = voiceNode.getProperty (textureAmountId);
    voiceNode.setProperty (textureFilePathId, path, nullptr);
    // A voice at amount 0 would make its audition inaudible, so the copy gets 0.5. The voice's
    // real amount is not changed by this.
    if (isSilentAmount (amount))
        voiceNode.setProperty (textureAmountId, 0.5, nullptr);

    PLOVEKAudioProcessor::PreparedStateUpdate update;
    if (auto prepared = processor.prepareStateUpdate (tree, update); prepared.failed())
        return fail (previewFailedTitle, prepared.getErrorMessage());
    if (update.textures[(size_t) targetVoice].buffer == nullptr)
    {
        // Preparing a state passes over a texture it cannot read; an audition of one must say why.
        PLOVEKAudioProcessor::LoadedTextureSample sample;
        const auto decoded = processor.loadTextureSample (item.file, path, sample);
        return fail (previewFailedTitle, decoded.failed() ? decoded.getErrorMessage() : juce::String());
    }

    PLOVEKAudioProcessor::PresetPreviewState request;
    request.valid = true;
    request.oneShot = true;
    request.voiceStates = update.voiceStates;
    request.kitDynamics = update.kitDynamics;
    request.textures = update.textures;
    request.pattern = update.pattern;
    // Mutes each lane, clears its solo and empties its steps, so nothing of the user's pattern is
    // heard. The target lane is opened again afterwards, which is why this loop has to run first.
    for (auto& lane : request.pattern.lanes)
    {
        lane.activeLength = 1;
        lane.muted = true;
        lane.solo = false;
        for (auto& step : lane.steps)
            step = { false, 0.0f, 0.5f, 1, 1, tamzo::StepData::RollTiming::straight };
    }
    auto& lane = request.pattern.lanes[(size_t) targetVoice];
    lane.muted = false;
    // A single hit at full velocity on the first step is all the audition plays; with a length of
    // one step the rest of the lane is not needed.
    lane.steps[0].active = true;
    lane.steps[0].velocity = 1.0f;
    lane.steps[0].pitch = 0.5f;

    const double sampleRate = processor.currentSampleRate;
    request.bpm = update.internalTempoBpm;
    request.timeSignatureNumerator = update.internalTimeSignatureNumerator;
    request.timeSignatureDenominator = update.internalTimeSignatureDenominator;
    const auto grid = tamzo::sequencer::makeBarGrid (request.timeSignatureNumerator, request.timeSignatureDenominator);
    request.samplesPerStep = tamzo::sequencer::samplesPerStepFor (grid, request.bpm, sampleRate);
    // Two seconds of sound, whatever the tempo: 96000 samples at 48 kHz.
    request.lengthSamples = juce::roundToInt (2.0 * sampleRate);
    request.loopSteps = 1;
    request.laneFilter = targetVoice;
    processor.startPresetPreview (request, false);
}

void TextureBrowserOverlay::loadItem (int row)
{
    if (row < 0 || row >= (int) items.size())
        return;
    if (targetVoice < 0 || targetVoice > 8)
        return fail (loadFailedTitle, "Invalid drum voice for texture loading.");
    if (! takesTexture (targetVoice))
        return fail (loadFailedTitle, unsupportedDrum);
    const auto& item = items[(size_t) row];
    if (! isUsableFile (item.file))
        return fail (loadFailedTitle, fileNotFound);
    if (! tamzo::textures::isTextureFileExtension (item.file))
        return fail (loadFailedTitle, "Unsupported texture format. Use WAV, AIFF, AIF or FLAC.");
    auto* manager = processor.presetManager.get();
    if (manager == nullptr)
        return fail (loadFailedTitle, noPresetManager);
    if (auto folder = manager->ensureTextureDirectoryExists(); folder.failed())
        return fail (loadFailedTitle, folder.getErrorMessage());

    const auto path = manager->normaliseTexturePath (item.file);
    {
        // A trial decode whose result is thrown away at the end of the block. Preparing a state
        // passes over an unreadable texture without failing, so this is where a bad file is
        // reported, before any state is changed.
        PLOVEKAudioProcessor::LoadedTextureSample sample;
        if (auto decoded = processor.loadTextureSample (item.file, path, sample); decoded.failed())
            return fail (loadFailedTitle, decoded.getErrorMessage());
    }

    auto tree = processor.captureCurrentStateSnapshot();
    auto voiceNode = tamzo::state::getOrCreateIndexedChild (tree, StateTreeIds::voice, targetVoice);
    // Raises the amount to 0.5 only for a voice that had no texture and a silent amount. A voice
    // that swaps one texture for another keeps its amount, even at 0. The test reads the old path,
    // so it must stay ahead of the line that writes the new one.
    if (voiceNode.getProperty (textureFilePathId).toString().trim().isEmpty()
        && isSilentAmount (voiceNode.getProperty (textureAmountId)))
        voiceNode.setProperty (textureAmountId, 0.5, nullptr);
    voiceNode.setProperty (textureFilePathId, path, nullptr);

    if (! processor.applyStateSnapshot (tree, false))
    {
        // The state the processor refused says why when it is prepared again.
        PLOVEKAudioProcessor::PreparedStateUpdate update;
        const auto prepared = processor.prepareStateUpdate (tree, update);
        return fail (loadFailedTitle, prepared.failed() ? prepared.getErrorMessage()
                                                         : juce::String ("The texture could not be applied."));
    }
    // Sent only after the state was accepted; the failure path above returns with the box still
    // open, so the user can pick another file.
    processor.sendChangeMessage();
    closeBrowser();
}

void TextureBrowserOverlay::clearCurrentTexture (bool closeAfterwards)
{
    if (targetVoice < 0 || targetVoice > 8)
        return fail (clearFailedTitle, "Invalid drum voice for texture clearing.");
    if (! takesTexture (targetVoice))
        return fail (clearFailedTitle, unsupportedDrum);

    auto tree = processor.captureCurrentStateSnapshot();
    auto voiceNode = tamzo::state::getOrCreateIndexedChild (tree, StateTreeIds::voice, targetVoice);
    // An empty path together with amount 0 is the very state loadItem looks for, so the next
    // texture loaded into this voice starts at 0.5 and is heard.
    voiceNode.setProperty (textureFilePathId, juce::var(), nullptr);
    voiceNode.setProperty (textureAmountId, 0.0, nullptr);

    // Kept until the end so that the set can be published again if the processor refuses the new
    // state.
    const auto previous = processor.getLoadedTextureSamples();
    PLOVEKAudioProcessor::TextureSet textures {};
    if (previous != nullptr)
        textures = *previous;
    // Only the target slot is emptied. The others were copied from the previous set, because
    // publishing replaces the whole set and the other drums would lose their textures.
    textures[(size_t) targetVoice] = {};
    processor.publishLoadedTextureSamples (textures);

    if (! processor.applyStateSnapshot (tree, false))
    {
        // The voice keeps its texture: put back what it played.
        if (previous != nullptr)
            processor.publishLoadedTextureSamples (*previous);
        return fail (clearFailedTitle, "The texture could not be cleared.");
    }
    processor.sendChangeMessage();

    // Takes the current mark off the row and hides the CLEAR button, which matters when the box
    // stays open.
    reloadRows();
    if (closeAfterwards && isVisible())
        closeBrowser();
}

//==============================================================================
TextureBrowserOverlay::RowComponent::RowComponent (TextureBrowserOverlay& ownerToUse) : owner (ownerToUse)
{
    // Opaque means JUCE does not paint what lies behind the row, so paint has to fill the whole
    // area first.
    setOpaque (true);
    setRepaintsOnMouseActivity (true);
}

// Returns 1 for PREVIEW, 2 for LOAD or CLEAR and 0 for no button. The top and bottom two pixels
// belong to no zone: in a row 26 high, y from 2 to 23 counts.
int TextureBrowserOverlay::RowComponent::hitZoneAt (juce::Point<int> p) const
{
    const int h = getHeight();
    if (! (p.y >= 2 && p.y < h - 2))
        return 0;
    for (int zone : { 1, 2 })
        if (zoneBounds (zone).getHorizontalRange().contains (p.x))
            return zone;
    return 0;
}

juce::Rectangle<int> TextureBrowserOverlay::RowComponent::zoneBounds (int zone) const
{
    const int L = juce::jmax (0, getWidth() - 20);
    const int height = juce::jmax (0, getHeight() - 4);
    // The current texture has a single button, so zone 1 gets an empty rectangle that contains no
    // point and cannot be hit.
    if (isCurrentTexture)
        return zone == 2 ? juce::Rectangle<int> (L - juce::jmin (L, 82) + 10, 2, juce::jmin (L, 82), height)
                         : juce::Rectangle<int>();
    // In a row 402 wide L is 382, G is 170 and S is 222. PREVIEW then covers x 222 to 304 and LOAD
    // 310 to 392, with a gap of 6. The current row's CLEAR also starts at 310, so the right-hand
    // button does not jump. The jmin and jmax calls keep widths from going negative in a narrow
    // row.
    const int G = juce::jmin (L, 170), S = L - G + 10;
    if (zone == 1)
        return { S, 2, juce::jmin (L, 82), height };
    const int start = S + juce::jmin (L, 88);
    return { start, 2, juce::jmax (0, juce::jmin (G - juce::jmin (L, 88), 82)), height };
}

void TextureBrowserOverlay::RowComponent::setZone (int zone, bool alwaysRepaint)
{
    // Mouse moves within one zone cause no repaint from here; entering and leaving the row force
    // one, as the buttons appear and vanish then.
    const bool changed = zone != hoverZone;
    hoverZone = zone;
    if (changed || alwaysRepaint)
        repaint();
}

void TextureBrowserOverlay::RowComponent::mouseMove (const juce::MouseEvent& e) { setZone (hitZoneAt (e.getPosition()), false); }
void TextureBrowserOverlay::RowComponent::mouseEnter (const juce::MouseEvent& e) { setZone (hitZoneAt (e.getPosition()), true); }
void TextureBrowserOverlay::RowComponent::mouseExit (const juce::MouseEvent&) { setZone (0, true); }

void TextureBrowserOverlay::RowComponent::mouseUp (const juce::MouseEvent& e)
{
    // The release point decides, not the press, so dragging off a button before letting go cancels
    // the click.
    const int zone = hitZoneAt (e.getPosition());
    setZone (zone, false);
    if (isCurrentTexture)
    {
        if (zone == 2)
            owner.clearCurrentTexture (false);
        // Needed because clearing refreshes the rows and can reset isCurrentTexture on this one
        // during the call. Going on from here with zone 2 would load the texture just cleared.
        return;
    }
    if (zone == 1)
        owner.previewItem (rowIndex);
    else if (zone == 2)
        owner.loadItem (rowIndex);
}

void TextureBrowserOverlay::RowComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (juce::Colour (0xff18181a));

    const bool hovered = isMouseOverOrDragging (true);
    if (isCurrentTexture)
    {
        const juce::Rectangle<int> band (0, 0, juce::jmax (W, 6) - 6, H);
        g.setColour (juce::Colour (0xff303031));
        g.fillRect (band);
        if (hovered)
        {
            g.setColour (juce::Colour (0xff192929));
            g.fillRect (band);
        }
    }

    g.setColour (juce::Colour (0xff303033).withAlpha ((juce::uint8) 0xdb));
    g.fillRect (10, H - 1, juce::jmax (W, 6) - 26, 1);

    // Space kept free for the buttons so that a long name does not run under them. At width 402 a
    // hovered row leaves the label 402 - 31 - 182 = 189 pixels, ending at x 204, ahead of PREVIEW
    // at 222.
    const int reserve = isCurrentTexture ? 94 : (hovered ? 182 : 0);
    g.setColour (juce::Colour (0xffadadac).withAlpha ((juce::uint8) (hovered || isCurrentTexture ? 0xff : 0xdb)));
    g.setFont (TamzoFonts::regular (11.0f));
    g.drawFittedText (label, { 15, 0, juce::jmax (0, W - 31 - reserve), 26 }, juce::Justification::centredLeft, 1);

    const int liveZone = hovered ? hitZoneAt (getMouseXYRelative()) : 0;
    if (hovered && ! isCurrentTexture)
    {
        // Works out the same rectangle as zoneBounds (1), so the two must change together or the
        // drawn button and its click area would drift apart.
        const int L = juce::jmax (0, W - 20);
        tamzo::ui::drawBrowserStyleActionButton (
            g, { juce::jmax (0, L - 170) + 10, 2, juce::jmin (L, 82), juce::jmax (0, H - 4) }, "PREVIEW", false, true,
            liveZone == 1);
    }
    // The current row shows its CLEAR button all the time, while other rows show LOAD only under
    // the mouse.
    if (hovered || isCurrentTexture)
        tamzo::ui::drawBrowserStyleActionButton (g, zoneBounds (2), isCurrentTexture ? "CLEAR" : "LOAD", true, false,
                                                 liveZone == 2);
}
