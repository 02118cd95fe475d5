/*
 * Leads the user from a format prompt to files on disk: MIDI directly, or audio through a second
 * prompt that picks a single mix or stems. MIDI and mix share one save chooser whose callback runs
 * the export and shows any error text it returns; stems ask for a folder and, if names clash, for
 * leave to replace. Prompts and choosers answer later, so their callbacks hold a SafePointer and
 * stop once the panel is gone. Where a flow reads the pattern itself, it copies it under the
 * processor's stateLock and writes files only after releasing it.
 */
#include "ui/browser/BrowserStyle.h"
#include "ui/sequencer/SequencerExport.h"
#include "ui/sequencer/SequencerPanel.h"

// The panel's export dialogue: the two choice prompts, the file choosers and the alerts. The files
// themselves are made by the export functions, which take copies of what they need.

namespace
{
using Panel = SequencerPanel;

// Where the choosers open: the desktop, or the home folder on an account that has none. A chooser
// shown a folder that does not exist lists nothing and takes its name for a file name.
juce::File exportStartFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    if (desktop.isDirectory())
        return desktop;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// Used when the panel's launchChooser is empty. It returns at once, and the completion runs later
// with the chosen file, or with an empty File if the user cancels.
void launchFileChooser (const Panel::ChooserRequest& request, std::function<void (const juce::File&)> completion)
{
    // Shared rather than local because launchAsync does not wait: a chooser destroyed at the end
    // of this function would take its dialogue with it.
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFileOrFolder, request.pattern);
    // The chooser lives until its own callback has run.
    chooser->launchAsync (request.flags, [chooser, completion = std::move (completion)] (const juce::FileChooser& done)
                          { completion (done.getResult()); });
}
} // namespace

void SequencerPanel::showExportChoiceModal()
{
    juce::Component::SafePointer<SequencerPanel> safe (this);
    exportModal.show ("EXPORT", "Choose what format TAMZO should export.", { "CANCEL", "AUDIO", "MIDI" },
                      [safe] (int choice)
                      {
                          if (safe == nullptr)
                              return;
                          // The choice is the button's index in the list above: 0 is CANCEL, 1
                          // AUDIO, 2 MIDI. Any value but 1 and 2 ends the export without a word,
                          // so reordering the buttons means changing these tests.
                          if (choice == 1)
                              safe->showExportAudioChoiceModal();
                          else if (choice == 2)
                              safe->exportMidiFlow();
                      });
}

void SequencerPanel::showExportAudioChoiceModal()
{
    juce::Component::SafePointer<SequencerPanel> safe (this);
    exportModal.show ("EXPORT AUDIO", "Export as a single audio file or individual stems.",
                      { "CANCEL", "SINGLE FILE", "INDIVIDUAL STEMS" },
                      [safe] (int choice)
                      {
                          if (safe == nullptr)
                              return;
                          if (choice == 1)
                              safe->exportAudioSingleFileFlow();
                          else if (choice == 2)
                              safe->exportAudioStemsFlow();
                      });
}

// The exportTo function gets the live panel and the chosen file, and returns an error text. An
// empty text means success, which is not announced.
void SequencerPanel::launchSaveChooser (const juce::String& title, const juce::String& fileName, const juce::String& pattern,
                                        std::function<juce::String (SequencerPanel&, const juce::File&)> exportTo)
{
    const ChooserRequest request { title, exportStartFolder().getChildFile (fileName), pattern,
                                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting };

    juce::Component::SafePointer<SequencerPanel> safe (this);
    (launchChooser ? launchChooser : launchFileChooser) (request, [safe, exportTo = std::move (exportTo)] (const juce::File& file)
    {
        // A cancelled chooser hands back an empty File, recognised by its empty path.
        if (safe == nullptr || file.getFullPathName().isEmpty())
            return;
        if (const auto error = exportTo (*safe, file); error.isNotEmpty())
            safe->showAlert (juce::MessageBoxIconType::WarningIcon, "EXPORT FAILED", error);
    });
}

void SequencerPanel::exportMidiFlow()
{
    using namespace tamzo::exporting;
    // The suggested name is settled when the chooser opens, while timing, pattern and swing are
    // read after a file is picked, so edits made in between are exported.
    launchSaveChooser ("EXPORT TAMZO MIDI", midiFileNameFor (currentExportStem (processor)), "*.mid",
                       [] (SequencerPanel& panel, const juce::File& file)
                       {
                           auto& p = panel.processor;
                           // Read before the lock is taken: juce::SpinLock is not re-entrant, so
                           // calls into the processor stay outside the locked block.
                           const auto timing = p.getSequencerTimingStatus();
                           PLOVEKAudioProcessor::Pattern pattern;
                           float swing = 0.0f;
                           {
                               // One lock covers both copies so that pattern and swing belong to
                               // the same moment. The braces release it before any file work,
                               // because other threads spin for as long as it is held.
                               const juce::SpinLock::ScopedLockType lock (p.stateLock);
                               pattern = p.pattern;
                               swing = p.swing;
                           }
                           return exportMidiFile (pattern, swing, timing, file, panel.exportStreamOpener);
                       });
}

void SequencerPanel::exportAudioSingleFileFlow()
{
    using namespace tamzo::exporting;
    launchSaveChooser ("EXPORT TAMZO AUDIO", mixFileNameFor (currentExportStem (processor)), "*.wav",
                       [] (SequencerPanel& panel, const juce::File& file)
                       {
                           const auto timing = panel.processor.getSequencerTimingStatus();
                           // Lane -1 asks for the whole mix, where the stems flow passes a lane
                           // index.
                           const auto buffer = panel.processor.renderPatternToBuffer (44100.0, timing.bpm, timing.timeSignature, -1);
                           return exportMixFile (buffer, file, panel.exportStreamOpener);
                       });
}

void SequencerPanel::exportAudioStemsFlow()
{
    using namespace tamzo::exporting;
    // Captured by value below, so the names checked for clashes and the names written share one
    // stem even if the preset changes while the chooser is open.
    const auto stem = currentExportStem (processor);
    const ChooserRequest request { "EXPORT TAMZO STEMS", exportStartFolder(), {},
                                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories };

    juce::Component::SafePointer<SequencerPanel> safe (this);
    (launchChooser ? launchChooser : launchFileChooser) (request, [safe, stem] (const juce::File& folder)
    {
        if (safe == nullptr || folder.getFullPathName().isEmpty())
            return;

        // This copy only serves the name check; writeStems takes its own.
        PLOVEKAudioProcessor::Pattern pattern;
        {
            const juce::SpinLock::ScopedLockType lock (safe->processor.stateLock);
            pattern = safe->processor.pattern;
        }

        // Stem names are fixed ("Kick.wav"), so files of the same names may be the user's own: ask first.
        juce::StringArray existing;
        for (const auto& file : stemFilesFor (pattern, folder, stem))
            if (file.exists())
                existing.add (file.getFileName());
        if (existing.isEmpty())
        {
            safe->writeStems (folder, stem);
            return;
        }

        // With only Kick.wav present the text ends "already holds Kick.wav. Replace it?"; with
        // Snare.wav as well it ends "Kick.wav, Snare.wav. Replace them?".
        safe->exportModal.show ("REPLACE STEMS?",
                                "The chosen folder already holds " + existing.joinIntoString (", ") + ". Replace "
                                    + (existing.size() == 1 ? "it?" : "them?"),
                                { "CANCEL", "REPLACE" },
                                [safe, folder, stem] (int choice)
                                {
                                    // The panel is tested again because this answer arrives after
                                    // the chooser's callback has finished.
                                    if (safe != nullptr && choice == 1)
                                        safe->writeStems (folder, stem);
                                });
    });
}

void SequencerPanel::writeStems (const juce::File& folder, const juce::String& stem)
{
    using namespace tamzo::exporting;
    PLOVEKAudioProcessor::Pattern pattern;
    {
        const juce::SpinLock::ScopedLockType lock (processor.stateLock);
        pattern = processor.pattern;
    }

    // The callback renders one lane at a time on request, so exportStems needs no knowledge of the
    // processor.
    const auto result = exportStems (pattern, [this] (int lane)
    {
        const auto timing = processor.getSequencerTimingStatus();
        return processor.renderPatternToBuffer (44100.0, timing.bpm, timing.timeSignature, lane);
    }, folder, stem, exportStreamOpener);

    // An error wins over the summary, as some stems may have been written before the failure. When
    // both are empty no lane was audible, and no alert appears.
    if (result.error.isNotEmpty())
        showAlert (juce::MessageBoxIconType::WarningIcon, "EXPORT FAILED", result.error);
    else if (result.summary.isNotEmpty())
        showAlert (juce::MessageBoxIconType::InfoIcon, "STEMS EXPORTED", result.summary);
}
