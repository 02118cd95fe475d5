// The standalone application: the framework's standalone window around the processor, started by
// an application of our own so that the settings file is checked before the wrapper reads it.
#include "processor/ShowingWindow.h"
#include "processor/StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <csignal>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// The wrapper's window, whose close button quits the way the system's quit does: through the
// application, which saves the session while the window can still say that it could not.
class TamzoStandaloneWindow : public tamzo::standalone::ShowingWindow<juce::StandaloneFilterWindow>
{
public:
    template <typename... Arguments>
    explicit TamzoStandaloneWindow (Arguments&&... arguments)
        : ShowingWindow (std::forward<Arguments> (arguments)...)
    {
        // The title bar's menu button would keep the keyboard focus after its menu closes, away from
        // the editor, whose keys (the space bar) then reach nothing.
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                button->setWantsKeyboardFocus (false);
                button->setMouseClickGrabsKeyboardFocus (false);
            }
    }

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
};

class TamzoStandaloneApplication : public juce::JUCEApplication
{
public:
    TamzoStandaloneApplication() = default;

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // A write into a pipe or socket whose reader has gone (a sound server's, an output file's)
        // fails where it happens, and the output stops as when a sound server dies: by default
        // the signal would end the program there and then, with the session and the window.
        std::signal (SIGPIPE, SIG_IGN);

        const auto settingsFile = tamzo::standalone::settingsFileOptions().getDefaultFile();
        tamzo::standalone::removeLeftoverTemporaryFiles (settingsFile);
        const auto preparation = tamzo::standalone::prepareSettingsFile (settingsFile);

        // A file that could not be moved aside is never read: this session keeps its settings in
        // memory only.
        juce::PropertySet* settings = nullptr;
        if (preparation.wasUnreadable && preparation.keptAs == juce::File())
        {
            settings = &sessionOnlySettings;
        }
        else
        {
            savedSettings = std::make_unique<tamzo::standalone::SettingsFile> (settingsFile);
            settings = savedSettings.get();
        }

        mainWindow = std::make_unique<TamzoStandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);
        mainWindow->setVisible (true);

        if (preparation.wasUnreadable)
            tellAboutUnreadableSettings (settingsFile, preparation);
    }

    void shutdown() override
    {
        // The window stores its position as it closes; a save that fails now leaves the earlier file.
        mainWindow = nullptr;
        if (savedSettings != nullptr)
            savedSettings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // The session is saved while the window can still say that it could not be. The first quit
        // that cannot save it stays open and says so; the next one goes, keeping the earlier file.
        if (savedSettings != nullptr && ! toldSessionUnsaved && savedSettings->needsToBeSaved())
        {
            if (const auto saved = savedSettings->save(); saved.failed())
            {
                toldSessionUnsaved = true;
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                tellAboutUnsavedSession (saved);
                return;
            }
        }

        // A modal dialog must close before the app can go; ask again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    static void tellAboutUnreadableSettings (const juce::File& settingsFile,
                                             const tamzo::standalone::SettingsFilePreparation& preparation)
    {
        juce::String message;
        message << "TAMZO could not read its settings file (" << preparation.problem << "), so it started "
                << "with fresh audio settings and a new session.\n\n";

        if (preparation.keptAs != juce::File())
            message << "The old file was kept as:\n" << preparation.keptAs.getFullPathName();
        else
            message << "The old file could not be moved aside, so nothing from this session will be saved "
                    << "until it is removed:\n" << settingsFile.getFullPathName();

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "TAMZO settings", message);
    }

    static void tellAboutUnsavedSession (const juce::Result& failure)
    {
        juce::String message;
        message << failure.getErrorMessage() << "\n\n"
                << "The settings and the session saved before are kept as they were. Free some space and quit "
                << "again to save this session; if it still cannot be saved, TAMZO quits and starts next time "
                << "with the earlier session.";
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "TAMZO settings", message);
    }

    std::unique_ptr<tamzo::standalone::SettingsFile> savedSettings;
    juce::PropertySet sessionOnlySettings;
    bool toldSessionUnsaved = false;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

// The framework's standalone wrapper starts the application this returns.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new TamzoStandaloneApplication(); }
