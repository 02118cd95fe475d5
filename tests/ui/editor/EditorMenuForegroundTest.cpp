#include "support/EditorFixtures.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/editor/ApplicationForeground.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
bool menuShowing()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isShowing())
            return true;
    return false;
}
} // namespace

// Without a window manager, the focus-out of a dialog or menu that has just closed can reach the
// framework after the main window took the focus back, and leave it counting the application as one
// in the background; the window keeps the focus, so nothing corrects it. The editor's menus open
// all the same.
class GuiMenusWithTheForegroundLost : public tamzo::test::GuiTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (20);
        tamzo::ui::setFrameworkSeesApplicationInFront (true);
        GuiTest::TearDown();
    }

    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
};

TEST_F (GuiMenusWithTheForegroundLost, EachLibraryMenuOpensFromItsButtonAndStaysOpen)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    show (editor);
    ASSERT_LT (pumpUntil ([&] { return editor.isLibraryIndexReady(); }, 10000.0), 10000.0);

    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    struct Case
    {
        const char* name;
        int view;
        SequencerActionButton& button;
    };
    for (const auto& c : { Case { "kit LOAD", 0, editor.loadKitButton }, Case { "kit SAVE", 0, editor.saveKitButton },
                           Case { "sequence LOAD", 1, editor.loadSequenceButton },
                           Case { "sequence SAVE", 1, editor.saveSequenceButton } })
    {
        SCOPED_TRACE (c.name);
        editor.panelSwitcher.onChange (c.view);
        pump (20);
        ASSERT_TRUE (c.button.isShowing());

        // The editor's window holds the keyboard focus, as it does after a click on it; then the
        // late focus-out of a window that closed.
        peer->grabFocus();
        ASSERT_LT (pumpUntil ([&] { return peer->isFocused() && tamzo::ui::frameworkSeesApplicationInFront(); }, 10000.0), 10000.0);
        tamzo::ui::setFrameworkSeesApplicationInFront (false);

        click (c.button, c.button.getLocalBounds().getCentre().toFloat());
        EXPECT_LT (pumpUntil (menuShowing, 3000.0), 3000.0) << "no menu opened";
        // A menu that takes the application for a background one closes at its first ticks.
        pump (400);
        EXPECT_TRUE (menuShowing()) << "the menu closed by itself";

        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return ! menuShowing(); });
    }
}

TEST_F (GuiMenusWithTheForegroundLost, AClickAnywhereInTheFocusedWindowPutsTheApplicationInFrontAgain)
{
    PLOVEKAudioProcessorEditor editor (*processor, tamzo::test::quietLibraryScan());
    show (editor);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->grabFocus();
    ASSERT_LT (pumpUntil ([&] { return peer->isFocused(); }, 10000.0), 10000.0);

    // So that the wrapper's own menu, outside the editor, opens again after any click in it.
    tamzo::ui::setFrameworkSeesApplicationInFront (false);
    click (editor.header, { 60.0f, 20.0f });
    EXPECT_TRUE (juce::Process::isForegroundProcess());

    // A window without the focus proves nothing: the application may well be behind another. A
    // click there takes the focus for the window first, so the editor's own claim is asked alone.
    tamzo::ui::setFrameworkSeesApplicationInFront (false);
    juce::Component other;
    other.setSize (50, 50);
    other.addToDesktop (0);
    other.setVisible (true);
    other.getPeer()->grabFocus();
    ASSERT_LT (pumpUntil ([&] { return ! peer->isFocused(); }, 10000.0), 10000.0);
    // The focus-in of the other window, which sets the flag itself.
    ASSERT_LT (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 10000.0), 10000.0);
    tamzo::ui::setFrameworkSeesApplicationInFront (false);
    tamzo::ui::claimForegroundForClickIn (editor.header);
    EXPECT_FALSE (juce::Process::isForegroundProcess());
}
