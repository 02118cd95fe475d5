#include "support/DisplayFixtures.h"
#include "support/EditorFixtures.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/DisplayKeyboard.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
const juce::KeyPress space (juce::KeyPress::spaceKey, {}, ' ');
constexpr int shiftCtrlAlt = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                             | juce::ModifierKeys::altModifier;

// The standalone wrapper's window as far as the keyboard goes: a top-level component that takes
// the focus itself when nothing in it is remembered, with the editor inside.
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow (juce::Component& editor)
    {
        setWantsKeyboardFocus (true);
        setSize (editor.getWidth(), editor.getHeight());
        addAndMakeVisible (editor);
    }
};
} // namespace

class GuiDisplayKeyboard : public tamzo::test::GuiTest
{
protected:
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    tamzo::test::DisplayConnection display;

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        GuiTest::TearDown();
    }

    bool readTransportPlaying() const
    {
        const juce::SpinLock::ScopedLockType lock (processor->stateLock);
        return processor->transportPlaying;
    }
};

TEST_F (GuiDisplayKeyboard, ModifierKeysAreThoseTheDisplayHoldsNow)
{
    ASSERT_TRUE (display.isOpen());
    // The framework talks to the display once it has a window there.
    juce::Component someWindow;
    someWindow.setSize (100, 100);
    show (someWindow);

    // A release the framework never saw leaves Alt held in its note.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    EXPECT_EQ (tamzo::ui::refreshModifierKeysFromDisplay().getRawFlags() & shiftCtrlAlt, 0);
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAltDown());

    using tamzo::test::ModifierKey;
    const struct
    {
        ModifierKey key;
        int modifier;
    } held[] = { { ModifierKey::shift, juce::ModifierKeys::shiftModifier },
                 { ModifierKey::ctrl, juce::ModifierKeys::ctrlModifier },
                 { ModifierKey::alt, juce::ModifierKeys::altModifier } };
    for (const auto& h : held)
    {
        const tamzo::test::HeldKey key (display, h.key);
        EXPECT_EQ (tamzo::ui::refreshModifierKeysFromDisplay().getRawFlags() & shiftCtrlAlt, h.modifier);
    }
    EXPECT_EQ (tamzo::ui::refreshModifierKeysFromDisplay().getRawFlags() & shiftCtrlAlt, 0);
}

TEST_F (GuiDisplayKeyboard, TheSpaceBarPlaysWhenTheDisplayHoldsNoModifierWhateverTheFrameworkNoted)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    show (editor);

    // Alt+Space opened a window manager's menu, which took the release of Alt.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, ' ')));
    EXPECT_TRUE (processor->transportPlaying);
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAltDown());
    EXPECT_TRUE (editor.keyPressed (space));
    EXPECT_FALSE (processor->transportPlaying);

    using tamzo::test::ModifierKey;
    for (const auto key : { ModifierKey::shift, ModifierKey::ctrl, ModifierKey::alt })
    {
        const tamzo::test::HeldKey held (display, key);
        const auto modifiers = tamzo::ui::refreshModifierKeysFromDisplay();
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, modifiers, ' '))) << (int) key;
        EXPECT_FALSE (processor->transportPlaying) << (int) key;
    }
}

TEST_F (GuiDisplayKeyboard, TheEditorTakesTheFocusBackWhenNothingInItsWindowHoldsIt)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    EditorWindow editorWindow (editor);
    show (editorWindow);
    const auto editorHasIt = [&] { return editor.hasKeyboardFocus (true); };
    ASSERT_TRUE (editor.followsKeyboardFocus());
    pumpUntil (editorHasIt);
    ASSERT_TRUE (editorHasIt()) << "no window holds the display's focus and no window manager runs";

    // Activated with nothing remembered, the framework gives the focus to the window itself.
    editorWindow.grabKeyboardFocus();
    pumpUntil (editorHasIt);
    EXPECT_TRUE (editorHasIt());

    // A modal dialog keeps it while it shows and gives it back when it closes.
    {
        juce::Component dialog;
        dialog.setWantsKeyboardFocus (true);
        dialog.setSize (200, 100);
        dialog.addToDesktop (0);
        dialog.setVisible (true);
        dialog.enterModalState (true);
        pumpUntil ([&] { return dialog.hasKeyboardFocus (false); });
        pumpUntil (editorHasIt, 300.0);
        EXPECT_TRUE (dialog.hasKeyboardFocus (false));
        dialog.exitModalState (0);
    }
    pumpUntil (editorHasIt);
    EXPECT_TRUE (editorHasIt()) << "after the dialog closed";

    // A text field of the window keeps it.
    juce::TextEditor field;
    field.setBounds (10, 10, 100, 20);
    editorWindow.addAndMakeVisible (field);
    field.grabKeyboardFocus();
    pumpUntil ([&] { return ! field.hasKeyboardFocus (false); }, 300.0);
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    editorWindow.removeChildComponent (&field);
}

TEST_F (GuiDisplayKeyboard, AnotherProgramKeepsTheDisplaysFocusWhileTheWindowShows)
{
    ASSERT_TRUE (display.isOpen());
    const tamzo::test::ForeignWindow other (display);
    display.setFocus (other.id());

    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    EditorWindow editorWindow (editor);
    show (editorWindow);
    ASSERT_TRUE (editor.followsKeyboardFocus());
    const auto taken = [&] { return display.focus() != other.id() || editor.hasKeyboardFocus (true); };
    pumpUntil (taken, 1000.0);
    EXPECT_EQ (display.focus(), other.id());
    EXPECT_FALSE (editor.hasKeyboardFocus (true));

    // The user moves to the window (a window manager, or a click): the editor follows.
    display.setFocus (nativeWindowOf (editorWindow));
    pumpUntil ([&] { return editor.hasKeyboardFocus (true); });
    EXPECT_TRUE (editor.hasKeyboardFocus (true));

    // And away again: the other program has it, and keeps it.
    display.setFocus (other.id());
    pumpUntil ([&] { return display.focus() != other.id(); }, 1000.0);
    EXPECT_EQ (display.focus(), other.id());
}

TEST_F (GuiDisplayKeyboard, WhereKeysFollowThePointerTheProgramUnderItKeepsThem)
{
    ASSERT_TRUE (display.isOpen());
    // The display's default with no window manager: keys go to the window under the pointer, here
    // another program's, which covers the place where the window is shown with the pointer parked.
    const tamzo::test::ForeignWindow other (display);
    const auto screen = display.screen();
    display.moveResize (other.id(), { screen.width - 200, screen.height - 200, 200, 200 });
    display.movePointer (screen.width - 100, screen.height - 100);
    display.setFocus (tamzo::test::pointerRoot);

    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    EditorWindow editorWindow (editor);
    show (editorWindow);
    pumpUntil ([&] { return display.isViewable (nativeWindowOf (editorWindow)); });
    ASSERT_TRUE (editor.followsKeyboardFocus());
    ASSERT_FALSE (tamzo::ui::windowManagerRuns());
    const auto taken = [&] { return display.focus() != tamzo::test::pointerRoot || editor.hasKeyboardFocus (true); };
    pumpUntil (taken, 1000.0);
    EXPECT_EQ (display.focus(), tamzo::test::pointerRoot) << "the window took the keys from the program under the pointer";
    EXPECT_FALSE (editor.hasKeyboardFocus (true));

    // A click makes the window hold the keys; the editor follows. Keys that follow the pointer
    // again, with the pointer still on the other program, stay with it.
    display.setFocus (nativeWindowOf (editorWindow));
    pumpUntil ([&] { return editor.hasKeyboardFocus (true); });
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
    display.setFocus (tamzo::test::pointerRoot);
    pumpUntil (taken, 1000.0);
    EXPECT_EQ (display.focus(), tamzo::test::pointerRoot);

    // Over no program's window, or over this one, nobody else would get the keys: the editor takes them.
    const auto centre = editorWindow.getScreenBounds().getCentre();
    const juce::Point<int> places[] = { { 10, 10 }, centre };
    for (const auto place : places)
    {
        display.movePointer (place.x, place.y);
        display.setFocus (nativeWindowOf (editorWindow));
        pumpUntil ([&] { return editor.hasKeyboardFocus (true); });
        display.setFocus (tamzo::test::pointerRoot);
        pumpUntil ([&] { return display.focus() == nativeWindowOf (editorWindow); });
        EXPECT_EQ (display.focus(), nativeWindowOf (editorWindow)) << place.toString();
        EXPECT_TRUE (editor.hasKeyboardFocus (true)) << place.toString();
    }
}

TEST_F (GuiDisplayKeyboard, UnderAWindowManagerTheWindowWaitsToBeMadeActive)
{
    ASSERT_TRUE (display.isOpen());
    const tamzo::test::PretendWindowManager manager (display);
    display.setFocus (tamzo::test::noWindow);

    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    EditorWindow editorWindow (editor);
    show (editorWindow);
    ASSERT_TRUE (tamzo::ui::windowManagerRuns());
    pumpUntil ([&] { return display.focus() != tamzo::test::noWindow || editor.hasKeyboardFocus (true); }, 1000.0);
    EXPECT_EQ (display.focus(), tamzo::test::noWindow) << "the window took the display's focus itself";
    EXPECT_FALSE (editor.hasKeyboardFocus (true));

    display.setFocus (nativeWindowOf (editorWindow));
    pumpUntil ([&] { return editor.hasKeyboardFocus (true); });
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
}

// Alt went down while the window had the keys and came up in another program (a window manager's
// Alt+Tab took the release): when the keys come back, an open overlay takes them as typed, and the
// space bar plays once it has closed.
TEST_F (GuiDisplayKeyboard, AModifierReleasedElsewhereHoldsNoKeyOnceTheWindowHasTheFocusAgain)
{
    ASSERT_TRUE (display.isOpen());
    const tamzo::test::ForeignWindow other (display);
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    EditorWindow editorWindow (editor);
    show (editorWindow);
    const auto shownWindow = nativeWindowOf (editorWindow);
    pumpUntil ([&] { return display.isViewable (shownWindow) && editor.isLibraryIndexReady(); }, 10000.0);
    ASSERT_TRUE (editor.isLibraryIndexReady());
    const auto playing = [&] { return readTransportPlaying(); };

    const struct
    {
        const char* name;
        std::function<void()> open;
        juce::Component& overlay;
    } overlays[] = {
        { "the preset browser", [&] { editor.openPresetBrowser(); }, editor.presetBrowser },
        { "the dynamics overlay", [&] { editor.showDynamicModeOverlay(); }, editor.dynamicModeOverlay },
    };
    for (const auto& o : overlays)
    {
        SCOPED_TRACE (o.name);
        display.setFocus (shownWindow);
        pumpUntil ([&] { return editor.hasKeyboardFocus (true); });
        o.open();
        pumpUntil ([&] { return o.overlay.hasKeyboardFocus (true); });
        ASSERT_TRUE (o.overlay.hasKeyboardFocus (true));
        {
            const tamzo::test::HeldKey alt (display, tamzo::test::ModifierKey::alt);
            pumpUntil ([] { return juce::ModifierKeys::currentModifiers.isAltDown(); });
            ASSERT_TRUE (juce::ModifierKeys::currentModifiers.isAltDown()) << "the window did not hear Alt go down";
            display.setFocus (other.id());
            pumpUntil ([&] { return ! editor.hasKeyboardFocus (true); });
            ASSERT_FALSE (editor.hasKeyboardFocus (true));
        }
        display.setFocus (shownWindow);
        pumpUntil ([&] { return o.overlay.hasKeyboardFocus (true); });
        ASSERT_TRUE (o.overlay.hasKeyboardFocus (true));

        display.typeKey ("Escape");
        pumpUntil ([&] { return ! o.overlay.isVisible(); });
        EXPECT_FALSE (o.overlay.isVisible()) << "Escape did not close it";
        display.typeKey ("space");
        pumpUntil (playing);
        EXPECT_TRUE (playing()) << "the space bar did not start the sequencer";
        display.typeKey ("space");
        pumpUntil ([&] { return ! playing(); });
        EXPECT_FALSE (playing()) << "the space bar did not stop the sequencer";
    }
}
