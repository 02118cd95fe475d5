/*
 * Drives the texture browser box in the sound panel with files on disk, clicks and rendered audio.
 * SetUp points the factory texture root into the temporary home, makes both texture folders and
 * replaces showFailure, so that messages land in failures. A test writes its files first and then
 * calls selectAndOpen, because the box lists what it finds on opening. After that it clicks a
 * row's zone or calls the browser directly, and looks at the voice state, the panel and the host
 * blob. Blobs taken before and after a step show whether it left the state alone.
 */
#include "library/TamzoPresetManager.h"
#include "support/AudioFileFixtures.h"
#include "ui/editor/PluginEditor.h"
#include "ui/sound/SoundPanelFixture.h"

#include <gtest/gtest.h>

using tamzo::test::makeAudioFormat;
using tamzo::test::writeAudioFixture;

// The members are public because the failure cases are lambdas that take a GuiTextureBrowser&. A
// test body belongs to a derived class and could not reach protected members through a reference
// to this base.
class GuiTextureBrowser : public tamzo::test::SoundPanelTest
{
public:
    juce::File commonRoot = home.folder().getChildFile ("common");
    juce::File factoryFolder;
    juce::File userFolder;
    std::vector<std::pair<juce::String, juce::String>> failures;

    TextureBrowserOverlay& browser() { return panel->textureBrowser; }

    void SetUp() override
    {
        // The base class makes the panel, and the browser is part of it, so this has to run first.
        SoundPanelTest::SetUp();
        processor->presetManager->factoryTextureRoot = commonRoot;
        factoryFolder = tamzo::textures::getInstalledFactoryTextureDirectoryForCommonRoot (commonRoot, true);
        userFolder = processor->presetManager->getTextureDirectory();
        factoryFolder.createDirectory();
        userFolder.createDirectory();
        browser().showFailure = [this] (const juce::String& title, const juce::String& message)
        { failures.emplace_back (title, message); };
        processor->prepareToPlay (44100.0, 512);
        show (*panel);
    }

    // A short decaying noise burst, so a texture is clearly there.
    static juce::File writeTexture (const juce::File& file, const char* format = ".wav")
    {
        // Making the parent folder first lets nested names such as Kicks/Boom.wav work. The 4410
        // samples at 44100 Hz last 0.1 s.
        file.getParentDirectory().createDirectory();
        auto audioFormat = makeAudioFormat (format);
        return writeAudioFixture (file, *audioFormat, 1, 4410, 44100.0);
    }

    void selectAndOpen (int voice)
    {
        // The button is a toggle, so the box has to be closed when this is called; with the box
        // open the click would close it.
        selectVoice (voice);
        click (*panel, boundsIn (panel->textureButton, *panel).getCentre().toFloat());
    }

    int rowOf (const juce::String& relativePath)
    {
        // The comparison is exact, case included, and the result is -1 when the file is not
        // listed.
        for (size_t i = 0; i < browser().items.size(); ++i)
            if (browser().items[i].relativePath == relativePath)
                return (int) i;
        return -1;
    }

    TextureBrowserOverlay::RowComponent* row (int index)
    {
        // A list box has components only for the rows on screen and gives null for others, so a
        // caller scrolls first or keeps the list short.
        return dynamic_cast<TextureBrowserOverlay::RowComponent*> (browser().getList().getComponentForRowNumber (index));
    }

    // Presses a row's PREVIEW (1) or LOAD / CLEAR (2) zone.
    void clickZone (int index, int zone)
    {
        browser().getList().scrollToEnsureRowIsOnscreen (index);
        auto* r = row (index);
        ASSERT_NE (r, nullptr);
        // With L the row's width less 20, the centres come out at L - 119 for PREVIEW and L - 31
        // for LOAD / CLEAR; y 13 is the middle of a 26 px row.
        const int L = r->getWidth() - 20;
        const int x = zone == 1 ? L - 170 + 10 + 41 : L - 82 + 10 + 41;
        const auto at = (boundsIn (*r, *panel).getPosition() + juce::Point<int> (x, 13)).toFloat();
        move (*panel, at);
        click (*panel, at);
    }

    juce::MemoryBlock blob()
    {
        juce::MemoryBlock b;
        processor->getStateInformation (b);
        return b;
    }
};

TEST_F (GuiTextureBrowser, TheBoxSizesToItsRowsAndKeepsInsideThePanel)
{
    selectAndOpen (0);
    ASSERT_TRUE (browser().isVisible());
    EXPECT_TRUE (browser().items.empty());
    auto box = browser().getPanelBounds();
    // The box is 152 px plus 26 for a row, up to seven rows: 152 + 7 * 26 = 334 further down. An
    // empty list still gets the height of one row, 178 in all.
    EXPECT_EQ (box.getHeight(), 152 + 26);
    // The empty-list text is painted where the rows would be.
    const auto image = snapshot (*panel);
    const juce::Rectangle<int> textArea (box.getX() + 22, box.getY() + 94, 386, box.getHeight() - 172);
    EXPECT_GT (tamzo::test::countPixels (image, textArea, [] (juce::Colour c) { return tamzo::test::coloursClose (c, juce::Colour (0xff7f7f7f), 24); }), 20);

    // Beside the button: below it, 8 pixels down.
    const auto button = boundsIn (panel->textureButton, *panel);
    // Above the button, which sits too low for the box to fit under it.
    EXPECT_EQ (box.getBottom(), button.getY() - 8);
    EXPECT_EQ (box.getX(), button.getX());
    browser().closeBrowser();

    for (int i = 0; i < 9; ++i)
        writeTexture (userFolder.getChildFile ("hit" + juce::String (i) + ".wav"));
    selectAndOpen (0);
    box = browser().getPanelBounds();
    EXPECT_EQ (browser().items.size(), 9u);
    EXPECT_EQ (box.getHeight(), 334);
    EXPECT_EQ (browser().getList().getHeight(), 26 * 7 + 12);
    // Nine rows need 9 * 26 = 234 px, more than the 194 px of the list, hence the scroll bar.
    EXPECT_TRUE (browser().getList().getVerticalScrollBar().isVisible());
    EXPECT_GT (browser().getList().getViewport()->getViewHeight() < 26 * 9 ? 1 : 0, 0);

    // An anchor low down puts the box above it, never above y 12; one far right keeps 12 px inside.
    struct Case
    {
        juce::Rectangle<int> anchor;
        juce::Rectangle<int> expected;
    };
    const int W = panelWidth, H = panelHeight;
    // The first anchor has no room below, so the top is 460 - 8 - 334 = 118. For the second, above
    // would be 200 - 342 = -142, which is held at 12. The third has room below, at 40 + 8 = 48,
    // and its x of 1000 is pulled left to 1113 - 442 = 671, so that the 430 px box ends 12 px
    // short of the edge.
    for (const auto& c : { Case { { 100, 460, 80, 39 }, { 100, 460 - 334 - 8, 430, 334 } },
                           Case { { 100, 200, 80, 39 }, { 100, 12, 430, 334 } },
                           Case { { 1000, 20, 80, 20 }, { W - 442, 48, 430, 334 } } })
    {
        browser().closeBrowser();
        browser().showForVoice (0, c.anchor);
        EXPECT_EQ (browser().getPanelBounds(), c.expected) << c.anchor.toString();
        EXPECT_LE (browser().getPanelBounds().getBottom(), H - 12 + (c.anchor.getY() < 100 ? 0 : 0));
    }
}

TEST_F (GuiTextureBrowser, LoadStoresTheRelativePathSetsAnAudibleAmountAndRelabelsTheButton)
{
    // The four files cover a subfolder, an upper-case extension and the AIFF and FLAC formats, two
    // files in each root folder.
    writeTexture (userFolder.getChildFile ("Kicks/Boom.wav"));
    writeTexture (userFolder.getChildFile ("CAPS.WAV"));
    writeTexture (factoryFolder.getChildFile ("Grain.aiff"), ".aiff");
    writeTexture (factoryFolder.getChildFile ("Air.flac"), ".flac");
    selectVoice (0, [] (auto& s) { s.textureAmount = 0.0f; s.textureFilePath = {}; });
    EXPECT_EQ (panel->textureButton.getButtonText(), "LOAD");

    struct Case
    {
        const char* relativePath;
        float expectedAmount;
    };
    // The first load of a voice with no texture and no amount makes it audible; later loads keep
    // the amount, even 0.
    for (const auto& c : { Case { "Kicks/Boom.wav", 0.5f }, Case { "CAPS.WAV", 0.0f }, Case { "Grain.aiff", 0.0f },
                           Case { "Air.flac", 0.0f } })
    {
        // The first load has set 0.5, so the amount is put back to 0 by hand. The voice already
        // has a texture by then, and the next load must not raise the amount.
        if (c.expectedAmount == 0.0f)
            tamzo::test::editLiveState (*processor, [] (auto& p) { p.voiceStates[0].textureAmount = 0.0f; });
        selectAndOpen (0);
        ASSERT_TRUE (browser().isVisible());
        const int index = rowOf (c.relativePath);
        ASSERT_GE (index, 0) << c.relativePath;
        clickZone (index, 2);
        EXPECT_TRUE (failures.empty()) << (failures.empty() ? "" : failures.back().second);
        EXPECT_FALSE (browser().isVisible()) << c.relativePath;
        EXPECT_EQ (voiceState (0).textureFilePath, c.relativePath);
        EXPECT_FLOAT_EQ (voiceState (0).textureAmount, c.expectedAmount) << c.relativePath;
        EXPECT_TRUE (processor->hasLoadedTextureSample (0));
        // The host blob carries it.
        const auto b = blob();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->toString().contains ("textureFilePath=\"" + juce::String (c.relativePath) + "\"")) << c.relativePath;
        panel->refreshFromVoiceState();
        EXPECT_EQ (panel->textureButton.getButtonText(), "EDIT");
        EXPECT_TRUE (panel->textureAmountKnob.isVisible());
    }

    // A file stored relative to the factory folder is marked current when the box opens again.
    selectAndOpen (0);
    const int current = rowOf ("Air.flac");
    ASSERT_GE (current, 0);
    // Four rows fit in the seven that the list shows, so row (i) finds a component for each.
    for (int i = 0; i < (int) browser().items.size(); ++i)
        EXPECT_EQ (row (i)->isCurrentTexture, i == current) << i;
    EXPECT_TRUE (browser().getClearButton().isVisible());

    // The row's CLEAR keeps the box open with no current row and no footer CLEAR.
    clickZone (current, 2);
    EXPECT_TRUE (browser().isVisible());
    EXPECT_FALSE (processor->hasLoadedTextureSample (0));
    EXPECT_TRUE (voiceState (0).textureFilePath.isEmpty());
    for (int i = 0; i < (int) browser().items.size(); ++i)
        EXPECT_FALSE (row (i)->isCurrentTexture) << i;
    EXPECT_FALSE (browser().getClearButton().isVisible());

    // The footer's CLEAR closes it.
    clickZone (rowOf ("CAPS.WAV"), 2);
    // Loading CAPS.WAV closed the box and made a texture current again, which the footer's CLEAR
    // needs in order to show.
    selectAndOpen (0);
    ASSERT_TRUE (browser().getClearButton().isVisible());
    click (*panel, boundsIn (browser().getClearButton(), *panel).getCentre().toFloat());
    EXPECT_FALSE (browser().isVisible());
    EXPECT_FALSE (processor->hasLoadedTextureSample (0));
    EXPECT_TRUE (failures.empty());
}

TEST_F (GuiTextureBrowser, PreviewPlaysOneHitAndLeavesTheStateAsItWas)
{
    writeTexture (userFolder.getChildFile ("hit.wav"));
    selectVoice (0);
    selectAndOpen (0);
    const auto before = blob();

    tamzo::test::BlockRunner runner (*processor);
    runner.run (44100 / 2, 512); // let anything already sounding settle
    clickZone (rowOf ("hit.wav"), 1);
    EXPECT_TRUE (failures.empty()) << (failures.empty() ? "" : failures.back().second);
    EXPECT_TRUE (browser().isVisible());
    EXPECT_TRUE (blob() == before);
    EXPECT_FALSE (processor->hasLoadedTextureSample (0));

    // 10 ms windows over three seconds.
    constexpr int blockLength = 441;
    std::vector<float> peaks;
    for (int w = 0; w < 300; ++w)
    {
        runner.runBlock (blockLength);
        const auto& block = runner.lastBlock();
        peaks.push_back (block.getMagnitude (0, 0, blockLength));
    }
    const auto loudest = std::max_element (peaks.begin(), peaks.end());
    // The test must stop here when the preview is silent: the later limit of half the peak means
    // nothing without a real peak.
    ASSERT_GT (*loudest, 0.01f);
    EXPECT_LT (loudest - peaks.begin(), 5) << "the hit starts at once";
    // One hit: after the first 200 ms nothing comes back up to half the peak, and after the preview's
    // two seconds there is silence.
    for (size_t w = 20; w < peaks.size(); ++w)
        EXPECT_LT (peaks[w], *loudest * 0.5f) << w;
    // Window 210 starts at 2.1 s, which gives the two-second preview 100 ms to die away.
    for (size_t w = 210; w < peaks.size(); ++w)
        EXPECT_LT (peaks[w], 1.0e-4f) << w;
}

TEST_F (GuiTextureBrowser, EveryFailureIsShownOnceAndChangesNothing)
{
    writeTexture (userFolder.getChildFile ("gone.wav"));
    writeTexture (factoryFolder.getChildFile ("factory.wav"));
    userFolder.getChildFile ("broken.wav").replaceWithText ("this is not audio at all, in any format");

    // act provokes one failure while the box is open. The title must match as a whole, the message
    // only by its beginning, so a text may go on with details.
    struct Case
    {
        const char* what;
        std::function<void (GuiTextureBrowser&)> act;
        const char* title;
        juce::String messageStart;
    };
    const std::vector<Case> cases = {
        { "load of a file deleted after the scan",
          [] (GuiTextureBrowser& t) { t.userFolder.getChildFile ("gone.wav").deleteFile(); t.clickZone (t.rowOf ("gone.wav"), 2); },
          "TEXTURE LOAD FAILED", "Texture file not found." },
        { "preview of a file deleted after the scan",
          [] (GuiTextureBrowser& t) { t.userFolder.getChildFile ("gone.wav").deleteFile(); t.clickZone (t.rowOf ("gone.wav"), 1); },
          "TEXTURE PREVIEW FAILED", "Texture file not found." },
        { "load of an unsupported format",
          [] (GuiTextureBrowser& t)
          {
              auto notAudio = t.userFolder.getChildFile ("notes.txt");
              notAudio.replaceWithText ("x");
              // The file behind row 0 is swapped after the scan and loadItem is called directly,
              // so the format check meets a .txt whether or not the scan would list one.
              t.browser().items[0].file = notAudio;
              t.browser().loadItem (0);
          },
          "TEXTURE LOAD FAILED", "Unsupported texture format. Use WAV, AIFF, AIF or FLAC." },
        { "load of an undecodable file", [] (GuiTextureBrowser& t) { t.clickZone (t.rowOf ("broken.wav"), 2); },
          "TEXTURE LOAD FAILED", "Could not read texture file" },
        { "preview of an undecodable file", [] (GuiTextureBrowser& t) { t.clickZone (t.rowOf ("broken.wav"), 1); },
          "TEXTURE PREVIEW FAILED", "Could not read texture file" },
        { "load when the folder cannot be made",
          [] (GuiTextureBrowser& t)
          {
              // The box is already open and its rows stay listed, so the factory file can still be
              // picked while a plain file blocks the path of the user folder.
              t.userFolder.deleteRecursively();
              t.userFolder.replaceWithText ("a file where the folder should be");
              t.clickZone (t.rowOf ("factory.wav"), 2);
          },
          "TEXTURE LOAD FAILED", "Could not create texture directory: " },
        { "load for a voice without textures",
          [] (GuiTextureBrowser& t) { t.browser().targetVoice = 2; t.clickZone (t.rowOf ("factory.wav"), 2); },
          "TEXTURE LOAD FAILED", "This drum does not support texture loading." },
        { "preview for a voice without textures",
          [] (GuiTextureBrowser& t) { t.browser().targetVoice = 4; t.clickZone (t.rowOf ("factory.wav"), 1); },
          "TEXTURE PREVIEW FAILED", "This drum does not support texture loading." },
        { "clear for a voice without textures",
          [] (GuiTextureBrowser& t) { t.browser().targetVoice = 8; t.browser().clearCurrentTexture (false); },
          "TEXTURE CLEAR FAILED", "This drum does not support texture loading." },
    };

    for (auto& c : cases)
    {
        writeTexture (userFolder.getChildFile ("gone.wav"));
        // One case leaves a plain file where the folder was. It must go, and the folder and both
        // its files be made anew, or the later cases would have nothing to work on; factory.wav is
        // in the other folder and survives.
        if (userFolder.existsAsFile())
        {
            userFolder.deleteFile();
            userFolder.createDirectory();
            writeTexture (userFolder.getChildFile ("gone.wav"));
            userFolder.getChildFile ("broken.wav").replaceWithText ("this is not audio at all, in any format");
        }
        browser().closeBrowser();
        selectAndOpen (0);
        ASSERT_TRUE (browser().isVisible()) << c.what;
        failures.clear();
        // The blob is taken after opening and just before act, so that a difference can only come
        // from the failing action.
        const auto before = blob();

        c.act (*this);

        // This is an ASSERT because the lines below read failures[0].
        ASSERT_EQ (failures.size(), 1u) << c.what << " " << browser().items.size() << " rows";
        EXPECT_EQ (failures[0].first, c.title) << c.what;
        EXPECT_TRUE (failures[0].second.startsWith (c.messageStart)) << c.what << ": " << failures[0].second;
        EXPECT_FALSE (failures[0].second.isEmpty()) << c.what;
        EXPECT_TRUE (blob() == before) << c.what;
        EXPECT_TRUE (browser().isVisible()) << c.what;
    }

    // A folder that cannot be made stops the box from opening, with its own title.
    browser().closeBrowser();
    failures.clear();
    userFolder.deleteRecursively();
    userFolder.replaceWithText ("a file where the folder should be");
    selectAndOpen (0);
    EXPECT_FALSE (browser().isVisible());
    ASSERT_EQ (failures.size(), 1u);
    EXPECT_EQ (failures[0].first, "TEXTURE FOLDER ERROR");
}

TEST_F (GuiTextureBrowser, TheButtonTogglesTheBoxWhichClosesOnEscapeAndForOtherDrums)
{
    writeTexture (userFolder.getChildFile ("hit.wav"));
    selectAndOpen (1);
    ASSERT_TRUE (browser().isVisible());

    // While it is open no section lights up.
    move (*panel, { 1000.0f, 300.0f });
    for (auto* section : { &panel->soundSourcesGroup, &panel->masterGroup, &panel->dirtGroup })
        EXPECT_FALSE (section->isHovered());

    // The button again closes it (it lies outside the box, so the overlay's press would too; call it).
    panel->textureButton.onClick();
    EXPECT_FALSE (browser().isVisible());

    selectAndOpen (5);
    ASSERT_TRUE (browser().isVisible());
    EXPECT_TRUE (browser().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_FALSE (browser().keyPressed (juce::KeyPress ('a')));

    // A press outside the box closes it; inside it does not.
    selectAndOpen (0);
    // 40 px above the centre of the 178 px box is 49 px below its top, higher than the place of
    // the rows, so the press lands on no row.
    click (*panel, browser().getPanelBounds().getCentre().toFloat() + juce::Point<float> (0.0f, -40.0f));
    EXPECT_TRUE (browser().isVisible());
    click (*panel, { 1100.0f, 500.0f });
    EXPECT_FALSE (browser().isVisible());

    // No button for hats, clap and crash; a refresh for one of them closes the box.
    for (int voice : { 2, 3, 4, 8 })
    {
        selectVoice (voice);
        EXPECT_FALSE (panel->textureButton.isVisible()) << voice;
    }
    selectAndOpen (7);
    ASSERT_TRUE (browser().isVisible());
    selectVoice (3);
    EXPECT_FALSE (browser().isVisible());
}

TEST_F (GuiTextureBrowser, AnotherPadClosesTheBoxAndStopsItsAudition)
{
    writeTexture (userFolder.getChildFile ("hit.wav"));
    // The editor below has a sound panel of its own on the same processor, so the fixture's panel
    // is hidden.
    panel->setVisible (false);
    // As a local it is gone before TearDown and before the fixture's processor, which it was built
    // on.
    PLOVEKAudioProcessorEditor editor (*processor);
    auto& sounds = editor.soundDesignPanel;
    // This is another browser than the fixture's, so it needs the same collector; without it the
    // check that failures is empty would prove nothing.
    sounds.textureBrowser.showFailure = browser().showFailure;
    show (editor);
    editor.handlePadSelected (1);
    sounds.textureButton.onClick();
    ASSERT_TRUE (sounds.textureBrowser.isVisible());
    sounds.textureBrowser.previewItem (0);
    ASSERT_TRUE (failures.empty());
    EXPECT_TRUE (processor->previewActive.load());

    // The same pad again keeps it; another closes it and silences the audition.
    editor.handlePadSelected (1);
    EXPECT_TRUE (sounds.textureBrowser.isVisible());
    // Voice 5 can have textures too, so the box closes because the pad changes and not because the
    // drum lacks them.
    editor.handlePadSelected (5);
    EXPECT_FALSE (sounds.textureBrowser.isVisible());
    EXPECT_FALSE (processor->previewActive.load());
}
