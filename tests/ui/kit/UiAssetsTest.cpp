/*
 * Checks the pictures, drawings and fonts built into the program and the order in which a name is
 * looked up. First the embedded groups are compared with lists written out here, by name, number,
 * decoding, size and colour. Then the lookup functions are tried with missing names, odd case,
 * cached drawings and override files in a "design/UI" folder above the application's folder.
 * Because loaded pictures stay cached for the life of the process, the override checks run in a
 * second process: one test prepares a folder tree, starts a copy of this program in it and reads
 * its result, and another does the checking there and skips itself in an ordinary run.
 */
#include "ui/kit/UiAssets.h"

#include "BinaryData.h"
#include "DistressedTextureBinaryData.h"
#include "LightGreyTextureBinaryData.h"
#include "PlaybackButtonBinaryData.h"
#include "SectionChromeBinaryData.h"
#include "SegmentedControlBinaryData.h"
#include "TamzoFontBinaryData.h"
#include "WaveformIconBinaryData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

using namespace tamzo::ui;

namespace
{
using Lookup = std::function<const char* (const char*, int&)>;

// One embedded resource group: the lookup that serves it, how many files it must hold and their
// names. The number is written by hand and not taken from the list, so a forgotten or doubled name
// shows up as a difference.
struct Group
{
    const char* name;
    Lookup lookup;
    int expectedFiles;
    juce::StringArray files;
};

// The loops give 2 x 3 x 4 = 24 full-size names, 2 x 3 x 2 = 12 small ones and 2 x 2 = 4 centre
// ones; with the 20 listed at the end that makes the group's 60. The small ones have no hover
// variant.
juce::StringArray segmentedNames()
{
    juce::StringArray names;
    for (auto side : { "left", "right" })
        for (auto part : { "left", "centre", "right" })
            for (auto variant : { "", "-hover", "-selected", "-selected-hover" })
                names.add (juce::String (side) + "-segmented-control-" + part + variant + ".png");
    for (auto side : { "left", "right" })
        for (auto part : { "left", "centre", "right" })
            for (auto variant : { "", "-selected" })
                names.add (juce::String (side) + "-segmented-control-small-" + part + variant + ".png");
    for (auto part : { "left", "right" })
        for (auto variant : { "", "-selected" })
            names.add (juce::String ("centre-segmented-control-small-") + part + variant + ".png");
    // These spellings are the keys the files are embedded under. Correcting one here would make a
    // name the loops already gave, such as "left-segmented-control-centre-hover.png", and the
    // count of unique names would drop below 60.
    names.addArray ({ "left-segmented-contol-centre-hover.png", "left-segmented-contol-centre-selected-hover.png",
                      "left-segmented-contol-centre-selected.png", "left-segmented-contol-left-hover.png",
                      "left-segmented-contol-left-selected-hover.png", "left-segmented-contol-left-selected.png",
                      "left-segmented-contol-right-hover.png", "left-segmented-contol-right-selected-hover.png",
                      "left-segmented-contol-right-selected.png", "left-segmented-conttol-left-selected.png",
                      "right-segmented-contol-centre-hover.png", "right-segmented-contol-centre-selected-hover.png",
                      "right-segmented-contol-centre.png", "right-segmented-contol-left-hover.png",
                      "right-segmented-contol-left-selected-hover.png", "right-segmented-contol-left.png",
                      "right-segmented-contol-right-hover.png", "right-segmented-contol-right-selected-hover.png",
                      "right-segmented-contol-right-selected.png", "right-segmented-contol-right.png" });
    return names;
}

// The 32 bitmaps of the main group. Together with the 165 drawings below they make its 197
// interface files.
juce::StringArray binaryImageNames()
{
    return { "button-centre-active.png", "button-centre-hover.png", "button-centre-on.png", "button-centre.png",
             "button-current.png", "button-left-active.png", "button-left-hover.png", "button-left-on.png",
             "button-left.png", "button-right-active.png", "button-right-hover.png", "button-right-on.png",
             "button-right.png", "button.png", "buttons-toggle.png", "drum-pad-active.png", "drum-pad-hover.png",
             "drum-pad-selected-active.png", "drum-pad-selected-hover.png", "drum-pad-selected.png", "drum-pad.png",
             "heat.png", "knob.png", "mutate-indicator.png", "section-dividing-line.png", "slider-background.png",
             "slider-knob.png", "texture-dark.png", "texture-section.png", "toggle-left.png", "toggle-right.png",
             "teal-bg.jpg" };
}

// 155 names are listed and the loop adds the ten digits, 165 in all. Some file names contain a
// space, as "hh open.svg" does, and must keep it to be found.
juce::StringArray binarySvgNames()
{
    juce::StringArray names {
        "button-label-clear.svg", "button-label-edit.svg", "button-label-export.svg", "button-label-load.svg",
        "button-label-mutate-clap.svg", "button-label-mutate-crash.svg", "button-label-mutate-hh-open.svg",
        "button-label-mutate-hh.svg", "button-label-mutate-kick.svg", "button-label-mutate-snare.svg",
        "button-label-mutate-tom1.svg", "button-label-mutate-tom2.svg", "button-label-mutate-tom3.svg",
        "button-label-mutate.svg", "button-label-mute.svg", "button-label-random.svg", "button-label-reset.svg",
        "button-label-save.svg", "button-label-solo.svg", "chevron-down.svg", "clap.svg", "crash.svg",
        "drumpad-clap.svg", "drumpad-crash.svg", "drumpad-hh-open.svg", "drumpad-hh.svg", "drumpad-kick.svg",
        "drumpad-snare.svg", "drumpad-tom1.svg", "drumpad-tom2.svg", "drumpad-tom3.svg", "tamzo-logo-3.svg",
        "folder.svg", "hh open.svg", "hh.svg", "icon-drum.svg", "icon-kit.svg", "icon-mutate.svg",
        "icon-patch.svg", "icon-random.svg", "icon-sequencer.svg", "icon-sounds.svg", "kick.svg",
        "label-1-bar.svg", "label-2-bars.svg", "label-amp.svg", "label-bp.svg", "label-choke-bold.svg",
        "label-crust.svg", "label-cut-off.svg", "label-distort.svg", "label-drive.svg", "label-env-amt-bold.svg",
        "label-env-amt.svg", "label-filter.svg", "label-fm.svg", "label-fuzz.svg", "label-glue-bold.svg",
        "label-host.svg", "label-hp.svg", "label-loop.svg", "label-lp.svg", "label-midi.svg", "label-mix.svg",
        "label-new.svg", "label-noise.svg", "label-nz.svg", "label-off.svg", "label-old.svg", "label-on.svg",
        "label-osc-tight.svg", "label-osc.svg", "label-osc1.svg", "label-osc2.svg", "label-pan.svg",
        "label-pink.svg", "label-pitch-tight.svg", "label-pitch.svg", "label-pnk.svg", "label-post.svg",
        "label-pre.svg", "label-punch.svg", "label-res.svg", "label-roll.svg", "label-seq.svg",
        "label-sequencer-semibold.svg", "label-sequencer.svg", "label-slice-bold.svg",
        "label-sounds-semibold.svg", "label-sounds.svg", "label-step.svg", "label-steps.svg",
        "label-straight.svg", "label-swing.svg", "label-tail-bold.svg", "label-target-bold.svg",
        "label-texture.svg", "label-time-sig-2-4.svg", "label-time-sig-3-4.svg", "label-time-sig-4-4.svg",
        "label-time-sig-5-4.svg", "label-time-sig-6-8.svg", "label-time-sig-7-8.svg", "label-time-sig-12-8.svg",
        "label-time-sig-bpm.svg", "label-type-bold.svg", "label-velocity.svg", "label-vol.svg",
        "label-white.svg", "label-wht.svg", "label-x.svg", "mutate.svg", "next.svg", "prev.svg",
        "slider-scale.svg", "snare.svg", "title-a-bold.svg", "title-blend.svg", "title-body-bold.svg",
        "title-d-bold.svg", "title-dirt.svg", "title-dynamics-bold.svg", "title-dynamics.svg",
        "title-edit-bold.svg", "title-edit-steps.svg", "title-edit.svg", "title-export.svg", "title-filter.svg",
        "title-hard-sync-bold.svg", "title-master.svg", "title-metallic-bold.svg", "title-mix-bold.svg",
        "title-mode-bold.svg", "title-mode.svg", "title-r-bold.svg", "title-s-bold.svg", "title-sculpt.svg",
        "title-seq-length-bold.svg", "title-seq-length.svg", "title-snap-bold.svg", "title-sound-sources.svg",
        "title-spread-bold.svg", "title-steps-bold.svg", "title-texture-bold.svg", "title-texture.svg",
        "title-timbre.svg", "title-time-sig-bold.svg", "title-time-sig.svg", "title-time-swing-bold.svg",
        "title-time-swing.svg", "title-time-tempo-bold.svg", "title-time-tempo.svg", "tom 1.svg", "tom 2.svg",
        "tom 3.svg"
    };
    for (int digit = 0; digit < 10; ++digit)
        names.add ("label-time-sig-" + juce::String (digit) + ".svg");
    return names;
}

// 48 names: 36 with the FACTORY- prefix and 12 without. Five stems, such as ZERO and
// TAPE-COLLAPSE, occur in both forms and are separate files.
juce::StringArray factoryDocumentNames()
{
    juce::StringArray names;
    for (auto name : { "FACTORY-808-PHATTY", "FACTORY-ATTRACTOR", "FACTORY-BLING-BLONG", "FACTORY-BLIPPY-BLOPPY",
                       "FACTORY-BREAKING-GLASS", "FACTORY-BROKEN-BEAT", "FACTORY-BROKEN-CIRCUIT",
                       "FACTORY-CHEAP-CHIP", "FACTORY-CIRCUIT-BENT", "FACTORY-CRUST", "FACTORY-DARK-THUD",
                       "FACTORY-TAMZO-BOY", "FACTORY-DX-BASS-1", "FACTORY-FILTER-PINGS", "FACTORY-GLITCHY",
                       "FACTORY-KICK-BASS", "FACTORY-MANIC-PANIC", "FACTORY-NEON", "FACTORY-PAIN-GAME",
                       "FACTORY-PLASTIC-RAIN", "FACTORY-RAZOR-HALO", "FACTORY-REMEDY", "FACTORY-RESOLVE",
                       "FACTORY-RITUALISTIC", "FACTORY-RUST-RITE", "FACTORY-SAMHAIN", "FACTORY-SHORTWAVE-RITUAL",
                       "FACTORY-STATIC-ANIMAL", "FACTORY-TAPE-COLLAPSE", "FACTORY-THE-OFFERING", "FACTORY-THUD",
                       "FACTORY-UNDERPASS", "FACTORY-VINTAGE-BOX", "FACTORY-WONKY-TONKY", "FACTORY-ZERO",
                       "FACTORY-APOLLON", "BLIP-BLOP", "BROKEN-CIRCUIT", "BROKEN-ORCH5-ROM", "CASIOTONE-ALONE",
                       "DARK-FLOOR", "RUSTED-WIRES", "SHORTWAVE-RITUAL", "STATIC-ANIMAL", "TAPE-COLLAPSE",
                       "TIGHT-MACHINE", "TOM-TOM-BOOM", "ZERO" })
        names.add (juce::String (name) + ".tamzopreset");
    return names;
}

// Pairs each group's own lookup with its names. The factory documents are not here, because the
// test over these groups decodes what it finds as a drawing or an image; nor is the font group,
// whose generated lookup goes by resource name and not by file name.
std::vector<Group> groups()
{
    juce::StringArray binary = binaryImageNames();
    binary.addArray (binarySvgNames());
    return {
        { "SegmentedControlBinaryData", SegmentedControlBinaryData::getNamedResource, 60, segmentedNames() },
        { "DistressedTextureBinaryData", DistressedTextureBinaryData::getNamedResource, 6,
          { "distressed-texture-lane-1.png", "distressed-texture-lane-2.png", "distressed-texture-lane-3.png",
            "distressed-texture-lane-4.png", "distressed-texture-lane-5.png", "distressed-texture-lane-6.png" } },
        { "LightGreyTextureBinaryData", LightGreyTextureBinaryData::getNamedResource, 2,
          { "light-grey-texture-new.jpg", "light-grey-texture.png" } },
        { "WaveformIconBinaryData", WaveformIconBinaryData::getNamedResource, 4,
          { "saw-icon.png", "sin-icon.png", "sqr-icon.png", "tri-icon.png" } },
        { "PlaybackButtonBinaryData", PlaybackButtonBinaryData::getNamedResource, 2,
          { "play-button.png", "stop-button.png" } },
        { "SectionChromeBinaryData", SectionChromeBinaryData::getNamedResource, 9,
          { "section-top-left-corner.png", "section-bottom-left-corner.png", "section-centre-left-corner.png",
            "section-top-centre.png", "section-bottom-centre.png", "section-top-right-corner.png",
            "section-bottom-right-corner.png", "section-centre-right-corner.png", "section-bg-tile.png" } },
        { "BinaryData", BinaryData::getNamedResource, 197, binary },
    };
}

bool isSvgName (const juce::String& name) { return name.endsWithIgnoreCase (".svg"); }

// Text of an embedded file, or an empty string when there is none, which the callers' parse or
// contains check then fails on. The length is passed on, so the data need not end in a zero.
juce::String embeddedText (const char* fileName)
{
    int size = 0;
    auto* data = getBundledUiAssetData (fileName, size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}
} // namespace

TEST (UiAssetGroups, EveryNamedFileResolvesInItsOwnGroupAndDecodes)
{
    for (auto& group : groups())
    {
        SCOPED_TRACE (group.name);
        EXPECT_EQ (group.files.size(), group.expectedFiles);
        // A set removes doubles: 60 entries with one name twice would still pass the count above
        // but give 59 here.
        std::set<juce::String> unique (group.files.begin(), group.files.end());
        EXPECT_EQ ((int) unique.size(), group.expectedFiles);

        for (auto& name : group.files)
        {
            SCOPED_TRACE (name);
            int size = 0;
            // Asks the group itself, not the program's search over the groups, so a file that sits
            // in another group is not accepted.
            auto* data = group.lookup (name.toRawUTF8(), size);
            ASSERT_NE (data, nullptr);
            ASSERT_GT (size, 0);

            if (isSvgName (name))
            {
                auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
                ASSERT_NE (drawable, nullptr);
                EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
            }
            else
            {
                EXPECT_TRUE (juce::ImageFileFormat::loadFrom (data, (size_t) size).isValid());
            }
        }
    }

    // With the names above unique and found, equal numbers here mean that a group holds no file
    // the lists leave out.
    EXPECT_EQ (SegmentedControlBinaryData::getNumFiles(), 60);
    EXPECT_EQ (DistressedTextureBinaryData::getNumFiles(), 6);
    EXPECT_EQ (LightGreyTextureBinaryData::getNumFiles(), 2);
    EXPECT_EQ (WaveformIconBinaryData::getNumFiles(), 4);
    EXPECT_EQ (PlaybackButtonBinaryData::getNumFiles(), 2);
    EXPECT_EQ (SectionChromeBinaryData::getNumFiles(), 9);
    EXPECT_GT (PlaybackButtonBinaryData::play_button_pngSize, 0);
    EXPECT_GT (PlaybackButtonBinaryData::stop_button_pngSize, 0);
}

TEST (UiAssetGroups, BinaryDataHoldsTheInterfaceFilesAndTheFactoryDocuments)
{
    int documents = 0;
    for (auto& name : factoryDocumentNames())
    {
        int size = 0;
        if (BinaryData::getNamedResource (name.toRawUTF8(), size) != nullptr && size > 0)
            ++documents;
    }

    // Nothing else is in the group: the interface's 197 files and the 48 factory documents.
    EXPECT_EQ (documents, 48);
    EXPECT_EQ (BinaryData::getNumFiles(), 197 + 48);
}

TEST (UiAssetGroups, FontGroupIsKeyedByResourceNameWithItsFileNames)
{
    // Both keys have to lead to the same font: the resource name and the original file name. The
    // sizes are exact byte counts, so a replaced font file fails here until its number is changed.
    static constexpr struct
    {
        const char* resource;
        const char* file;
        int size;
    } fonts[] = {
        { "MontserratRegular_ttf", "Montserrat-Regular.ttf", 330948 },
        { "MontserratMedium_ttf", "Montserrat-Medium.ttf", 330872 },
        { "MontserratSemiBold_ttf", "Montserrat-SemiBold.ttf", 333988 },
        { "MontserratBold_ttf", "Montserrat-Bold.ttf", 335788 },
    };

    // 4 fonts and 15 other files. It is an ASSERT because the loops below index the list up to 4 +
    // 14 = 18.
    ASSERT_EQ (TamzoFontBinaryData::namedResourceListSize, 19);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ (TamzoFontBinaryData::namedResourceList[i], fonts[i].resource);
        EXPECT_STREQ (TamzoFontBinaryData::originalFilenames[i], fonts[i].file);
        int byResource = 0, byFile = 0;
        EXPECT_NE (getTamzoFontResourceData (fonts[i].resource, byResource), nullptr);
        EXPECT_NE (getTamzoFontResourceData (fonts[i].file, byFile), nullptr);
        EXPECT_EQ (byResource, fonts[i].size);
        EXPECT_EQ (byFile, fonts[i].size);
    }

    const char* otherNames[] = { "selectbackground_png", "selectswitch_png", "iconmutate_svg", "titleexport_svg",
                                 "titleeditsteps_svg", "iconpatch_svg", "labelsteps_svg", "labelstep_svg",
                                 "labelstraight_svg", "labelswing_svg", "labelx_svg", "labelslicebold_svg",
                                 "labelgluebold_svg", "titletexture_svg", "mutate_svg" };
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ (TamzoFontBinaryData::namedResourceList[4 + i], otherNames[i]);

    int size = 0;
    // The generated lookup knows resource names only, so the file name finds nothing and the size
    // becomes 0; it is getTamzoFontResourceData that accepts both. Its file names are matched with
    // case, and null is answered with null.
    EXPECT_EQ (TamzoFontBinaryData::getNamedResource ("Montserrat-Bold.ttf", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (getTamzoFontResourceData ("montserrat-bold.ttf", size), nullptr);
    EXPECT_EQ (getTamzoFontResourceData (nullptr, size), nullptr);
}

TEST (UiAssetGroups, ImagesHaveTheSizesTheirPaintersExpect)
{
    static constexpr struct
    {
        const char* name;
        int width, height; // 0: not fixed
    } images[] = {
        { "buttons-toggle.png", 156, 136 }, { "settings.png", 26, 26 },
        { "button-left.png", 0, 78 },       { "button-centre.png", 0, 78 },       { "button-right-on.png", 0, 78 },
        { "knob.png", 146, 0 },             { "slider-background.png", 48, 540 }, { "slider-knob.png", 80, 144 },
        { "select-background.png", 116, 36 }, { "select-switch.png", 72, 52 },  { "drum-pad.png", 234, 240 },
        { "drum-pad-selected-active.png", 234, 240 }, { "play-button.png", 154, 154 },
        { "stop-button.png", 154, 154 },    { "saw-icon.png", 0, 20 },            { "sin-icon.png", 0, 20 },
        { "left-segmented-control-left.png", 0, 72 }, { "right-segmented-control-small-centre.png", 0, 74 },
    };

    for (auto& expected : images)
    {
        SCOPED_TRACE (expected.name);
        auto image = loadUiImage (expected.name);
        ASSERT_TRUE (image.isValid());
        if (expected.width > 0)
        {
            EXPECT_EQ (image.getWidth(), expected.width);
        }
        if (expected.height > 0)
        {
            EXPECT_EQ (image.getHeight(), expected.height);
        }
    }

    // The cog is grey on transparency.
    auto cog = loadUiImage ("settings.png");
    EXPECT_EQ (cog.getPixelAt (0, 0).getAlpha(), 0);
    // Column 13 is the middle of the 26 pixels and row 4 lies near the top, where the cog is solid
    // enough to read its colour. The tolerance of 3 allows 146 to 152 for red.
    auto body = cog.getPixelAt (13, 4);
    EXPECT_GT (body.getAlpha(), 200);
    EXPECT_NEAR (body.getRed(), 149, 3);
    EXPECT_NEAR (body.getGreen(), 147, 3);

    // The dark texture is mostly transparent so that its fill colour shows through.
    auto texture = loadUiImage ("texture-dark.png");
    // The sum is 64 bits wide, as 255 per pixel would overflow an int from about 8.4 million
    // pixels on. The average is an integer division, so 39.99 counts as 39 and passes.
    juce::int64 alphaSum = 0;
    for (int y = 0; y < texture.getHeight(); ++y)
        for (int x = 0; x < texture.getWidth(); ++x)
            alphaSum += texture.getPixelAt (x, y).getAlpha();
    EXPECT_LT (alphaSum / (texture.getWidth() * texture.getHeight()), 40);
}

TEST (UiAssetGroups, LetteringIsOutlinedInColoursThatRecolouringMatches)
{
    const juce::StringArray ownColours { "chevron-down.svg", "prev.svg", "next.svg", "icon-patch.svg", "icon-kit.svg",
                                         "icon-drum.svg", "icon-sequencer.svg", "tamzo-logo-3.svg", "icon-mutate.svg",
                                         "slider-scale.svg" };
    // The fill check splits the remaining drawings in two. Those listed here must have no path
    // filled with a colour that recolouring looks for; the ones not listed must have their paths
    // filled with #FFFFFF or #A3A3A3, or part of the lettering would keep its old colour.
    const juce::StringArray untinted { "mutate.svg", "clap.svg", "crash.svg", "hh open.svg", "hh.svg", "snare.svg",
                                       "tom 3.svg", "tom 2.svg", "tom 1.svg", "kick.svg", "button-label-reset.svg",
                                       "button-label-random.svg", "button-label-export.svg", "button-label-save.svg",
                                       "button-label-load.svg", "button-label-clear.svg", "button-label-edit.svg",
                                       "title-blend.svg", "title-filter.svg", "title-master.svg", "title-sculpt.svg",
                                       "title-dirt.svg", "title-sound-sources.svg", "title-texture.svg",
                                       "title-a-bold.svg", "title-d-bold.svg", "title-s-bold.svg", "title-r-bold.svg",
                                       "label-osc1.svg", "label-osc2.svg", "label-fm.svg", "label-noise.svg",
                                       "label-crust.svg", "label-distort.svg", "label-punch.svg", "label-pitch.svg",
                                       "label-vol.svg", "label-pan.svg", "label-res.svg", "label-cut-off.svg",
                                       "label-env-amt.svg", "button-label-mute.svg", "button-label-solo.svg",
                                       "title-edit-steps.svg", "title-export.svg", "title-steps-bold.svg",
                                       "title-mix-bold.svg", "label-texture.svg" };

    for (auto& name : binarySvgNames())
    {
        SCOPED_TRACE (name);
        auto text = embeddedText (name.toRawUTF8());
        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        // Lettering kept as a text element would depend on a font at run time, so only outlines
        // are accepted. The opacity check is a plain search and so refuses fill-opacity and
        // stroke-opacity as well.
        EXPECT_FALSE (text.contains ("<text"));
        EXPECT_FALSE (text.contains ("opacity"));
        EXPECT_TRUE (xml->hasAttribute ("viewBox"));

        if (ownColours.contains (name) || name.startsWith ("icon-"))
            continue;

        // Only paths directly under the root are visited, not ones inside a group element.
        for (auto* path : xml->getChildWithTagNameIterator ("path"))
        {
            // A path without a fill gives an empty string, which passes for an untinted drawing
            // and fails for a tinted one. The comparison is by case, so "#ffffff" is not
            // "#FFFFFF".
            auto fill = path->getStringAttribute ("fill");
            if (untinted.contains (name))
                EXPECT_TRUE (fill != "#FFFFFF" && fill != "#A3A3A3" && fill != "#9D9D9D") << fill;
            else
                EXPECT_TRUE (fill == "#FFFFFF" || fill == "#A3A3A3") << fill;
        }
    }

    // Colours that other painters recolour exactly.
    EXPECT_TRUE (embeddedText ("chevron-down.svg").contains ("#ADADAC"));
    EXPECT_TRUE (embeddedText ("chevron-down.svg").contains ("#353535"));
    EXPECT_TRUE (embeddedText ("prev.svg").contains ("#7F7F7F"));
    EXPECT_TRUE (embeddedText ("next.svg").contains ("#7F7F7F"));
    for (auto icon : { "icon-patch.svg", "icon-kit.svg", "icon-drum.svg", "icon-sequencer.svg" })
    {
        auto xml = juce::parseXML (embeddedText (icon));
        ASSERT_NE (xml, nullptr);
        for (auto* child : xml->getChildIterator())
            EXPECT_TRUE (juce::StringArray ({ "#000000", "#A0A0A0", "#ADADAD", "#FFFFFF" })
                             .contains (child->getStringAttribute ("fill"))) << icon;
    }
}

TEST (UiAssetLookup, MissingAndEmptyNamesGiveNothing)
{
    EXPECT_FALSE (loadUiImage (nullptr).isValid());
    EXPECT_FALSE (loadUiImage ("").isValid());
    EXPECT_FALSE (loadUiImage ("no-such-image.png").isValid());
    EXPECT_EQ (loadSvgDrawable (nullptr), nullptr);
    EXPECT_EQ (loadSvgDrawable (""), nullptr);
    EXPECT_EQ (loadSvgDrawable ("no-such-drawing.svg"), nullptr);

    // Starts at 7 so that the check below proves the failed lookup wrote 0 and did not just leave
    // the size alone.
    int size = 7;
    EXPECT_EQ (getBundledUiAssetData ("no-such-file.png", size), nullptr);
    EXPECT_EQ (size, 0);

    // These groups are not built in.
    for (auto name : { "slider-swing-bg.png", "title-oscillator1-bold.svg", "title-oscillator2-bold.svg",
                       "title-noise-bold.svg" })
        EXPECT_EQ (getBundledUiAssetData (name, size), nullptr) << name;
}

// Every picture the interface names in its code is one the app carries: a name it does not carry
// would be looked for on disk, where any file of that name would change the window. Names put
// together at run time are checked where they are made.
TEST (UiAssetLookup, EveryFileTheInterfaceNamesIsCarried)
{
    // The sources are read from disk at run time, found beside the fixtures folder through a path
    // compiled in, so the test needs the source tree.
    const auto sources = juce::File (TAMZO_TEST_FIXTURES).getSiblingFile ("src/ui");
    // Matches a whole string literal that is a file name. The first character must be a letter or
    // digit and a slash is not allowed, so a piece such as "-hover.png" or a path is passed over.
    const std::regex literal ("\"([A-Za-z0-9][A-Za-z0-9 _.-]*\\.(svg|png|jpg))\"");

    std::set<std::string> names;
    for (const auto& file : sources.findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
    {
        const auto text = file.loadFileAsString().toStdString();
        for (std::sregex_iterator it (text.begin(), text.end(), literal), end; it != end; ++it)
            names.insert ((*it)[1].str());
    }
    // Guards against an empty search: if the folder were not found there would be no names, and
    // the loop below would pass without checking anything.
    EXPECT_GT (names.size(), 150u);

    for (const auto& name : names)
    {
        int size = 0;
        // "settings.png" is excepted because loadUiImage supplies it as a built-in picture, not
        // from a group.
        const bool carried = getBundledUiAssetData (name.c_str(), size) != nullptr || name == "settings.png";
        EXPECT_TRUE (carried) << name;
    }
}

TEST (UiAssetLookup, LabelXAnswersFromBinaryDataBeforeTheFontGroup)
{
    int bundled = 0, binary = 0;
    // Both groups hold a file for this name, so comparing addresses, not contents, shows which one
    // answered.
    auto* data = getBundledUiAssetData ("label-x.svg", bundled);
    EXPECT_EQ (data, BinaryData::getNamedResource ("label-x.svg", binary));
    EXPECT_EQ (bundled, binary);

    // The two "select-" images are only in the font group.
    int size = 0;
    EXPECT_NE (getBundledUiAssetData ("select-switch.png", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource ("select-switch.png", size), nullptr);
}

TEST (UiAssetLookup, DrawingsAreCopiesNamedAfterTheirFile)
{
    auto first = loadSvgDrawable ("label-filter.svg");
    auto second = loadSvgDrawable ("label-filter.svg");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (first->getName(), "label-filter.svg");

    // Recolours one copy and then loads the drawing again. If the copy shared its paths with the
    // cached one, the third drawing would be painted red.
    first->replaceColour (juce::Colour (0xffa3a3a3), juce::Colours::red);
    auto third = loadSvgDrawable ("label-filter.svg");
    juce::Image image (juce::Image::ARGB, 40, 10, true);
    {
        juce::Graphics g (image);
        third->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    bool anyRed = false;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            anyRed |= image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 50;
    EXPECT_FALSE (anyRed) << "a copy's recolouring reached the cached master";
}

TEST (UiAssetLookup, PadLabelsAndLentDrawingsIgnoreCase)
{
    auto* hhOpen = getDrumPadLabelDrawable ("hh open");
    ASSERT_NE (hhOpen, nullptr);
    EXPECT_EQ (hhOpen->getName(), "drumpad-hh-open.svg");
    // The same address, so this function lends one kept drawing and does not copy it; a change
    // made through the pointer would show for everyone who asks for it.
    EXPECT_EQ (getDrumPadLabelDrawable ("HH OPEN"), hhOpen);
    EXPECT_EQ (getDrumPadLabelDrawable ("TOM1"), nullptr);
    EXPECT_NE (getDrumPadLabelDrawable ("Tom 1"), nullptr);

    auto* white = getSvgAssetDrawable ("label-white.svg");
    ASSERT_NE (white, nullptr);
    EXPECT_EQ (getSvgAssetDrawable ("LABEL-WHITE.SVG"), white);
    EXPECT_EQ (getSvgAssetDrawable (""), nullptr);
    EXPECT_EQ (getSvgAssetDrawable ("no-such-label.svg"), nullptr);
    // The repeat meets whatever the first call left behind, and a missing name has to stay null.
    EXPECT_EQ (getSvgAssetDrawable ("no-such-label.svg"), nullptr);
}

//==============================================================================
// The override folder, searched upwards from the application's folder.

class UiAssetOverrideSearch : public ::testing::Test
{
protected:
    // Only lends a unique path: the fixture makes a folder there, not a file. It must come before
    // root, which is initialised from it.
    juce::TemporaryFile scratch;
    juce::File root = scratch.getFile();

    void SetUp() override { root.createDirectory(); }
    // Removes the tree while scratch still exists, since deleting a single path does not remove a
    // folder with content.
    void TearDown() override { root.deleteRecursively(); }

    // A chain of depth nested folders under the root, returning the deepest.
    juce::File chain (const juce::String& name, int depth)
    {
        // The named folder counts as the first: depth 1 gives "a" and depth 3 gives
        // "a/level1/level2". Calls with the same name extend the same chain.
        auto folder = root.getChildFile (name);
        for (int i = 1; i < depth; ++i)
            folder = folder.getChildFile ("level" + juce::String (i));
        folder.createDirectory();
        return folder;
    }

    static void plant (const juce::File& folder, const char* fileName)
    {
        auto file = folder.getChildFile ("design").getChildFile ("UI").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
    }
};

TEST_F (UiAssetOverrideSearch, LooksTenFoldersUpFromTheApplicationFolder)
{
    // start folder = first of ten; its ninth ancestor is the tenth folder.
    auto tenth = chain ("a", 1);
    // "a" down to "level9" is ten folders, so going up from the deepest reaches "a" as the tenth
    // and last one searched.
    auto startTen = chain ("a", 10);
    plant (tenth, "ten.png");
    EXPECT_EQ (findUiAssetFileFrom ("ten.png", startTen), tenth.getChildFile ("design/UI/ten.png"));

    // One level deeper, "a" is the eleventh folder and out of reach. This pins the limit from the
    // other side.
    auto startEleven = chain ("a", 11);
    EXPECT_EQ (findUiAssetFileFrom ("ten.png", startEleven), juce::File());
    EXPECT_EQ (findUiAssetFileFrom ("", startTen), juce::File());
    EXPECT_EQ (findUiAssetFileFrom (nullptr, startTen), juce::File());
}

TEST_F (UiAssetOverrideSearch, AMissingFolderEndsTheSearchAndAFolderIsNoFile)
{
    auto base = chain ("b", 1);
    plant (base, "gone.png");
    // Neither folder exists. The file lies two levels up and well within ten, yet the search stops
    // at the first missing folder.
    auto missing = base.getChildFile ("not-here").getChildFile ("deeper");
    EXPECT_EQ (findUiAssetFileFrom ("gone.png", missing), juce::File());
    EXPECT_EQ (findUiAssetFileFrom ("gone.png", base), base.getChildFile ("design/UI/gone.png"));

    base.getChildFile ("design/UI/folder.png").createDirectory();
    EXPECT_EQ (findUiAssetFileFrom ("folder.png", base), juce::File());
}

TEST_F (UiAssetOverrideSearch, TheWorkingFolderAndItsAncestorsAreNotLookedAt)
{
    plant (root, "working-folder-only.png");
    root.getChildFile ("design/UI/working-folder-only.svg")
        .replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 2\"><rect width=\"2\" height=\"2\"/></svg>");
    // The control: the file is found when root is searched, so the empty answers below come from
    // the working folder not being searched.
    ASSERT_NE (findUiAssetFileFrom ("working-folder-only.svg", root), juce::File());

    const auto previous = juce::File::getCurrentWorkingDirectory();
    // Tries the folder that holds the files and one five levels below it, since a search upwards
    // from there would reach them too.
    for (const auto& start : { root, chain ("c", 5) })
    {
        ASSERT_TRUE (start.setAsCurrentWorkingDirectory());
        EXPECT_EQ (findUiAssetFile ("working-folder-only.png"), juce::File()) << start.getFullPathName();
        EXPECT_EQ (loadSvgDrawable ("working-folder-only.svg"), nullptr) << start.getFullPathName();
    }
    // The working folder belongs to the whole process and TearDown deletes the one set here, so
    // the old one is put back first.
    previous.setAsCurrentWorkingDirectory();
}

//==============================================================================
// Overrides meet process-lifetime caches: these checks run in a process of their own, started from a
// copy of this program whose folder's parent holds the override files, in a working folder whose
// "design/UI" holds other files of the same names.

namespace
{
// Set by the parent test just for the child: with it the checks run, without it they skip
// themselves.
constexpr const char* overrideChildVariable = "TAMZO_UI_OVERRIDE_CHILD";

juce::Image solidImage (juce::Colour colour)
{
    // Eight pixels is neither the knob's real width of 146 nor the cog's 26, so a width of 8 tells
    // the child that the override was loaded.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), colour);
    return image;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    juce::PNGImageFormat png;
    juce::FileOutputStream stream (file);
    // FileOutputStream opens an existing file at its end, so going to 0 and truncating replaces
    // the old content instead of adding to it.
    stream.setPosition (0);
    stream.truncate();
    png.writeImageToStream (image, stream);
}
} // namespace

TEST (UiAssetOverrideChild, OverridesAndCaseInAFreshProcess)
{
    // Without the variable there is no prepared folder tree and the caches may already be filled,
    // so the checks below would not hold.
    if (std::getenv (overrideChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of UiAssetOverride.ChildProcessPasses";

    // What lies near the working folder changes nothing.
    EXPECT_EQ (findUiAssetFile ("working-folder-only.png"), juce::File());
    EXPECT_EQ (loadSvgDrawable ("working-folder-only.svg"), nullptr);

    // Images: the override wins over the groups and over the built-in cog.
    EXPECT_EQ (loadUiImage ("knob.png").getWidth(), 8);
    EXPECT_EQ (loadUiImage ("settings.png").getWidth(), 8);
    // Red belongs to the override; the working folder's knob is green and 4 wide.
    EXPECT_EQ (loadUiImage ("knob.png").getPixelAt (2, 2), juce::Colours::red);

    // Drawings: the embedded "kick.svg" wins; a name no group holds comes from the folder.
    auto kick = loadSvgDrawable ("kick.svg");
    ASSERT_NE (kick, nullptr);
    // The file of that name in the override folder is 2 wide, so a width above 20 can only be the
    // embedded drawing.
    EXPECT_GT (kick->getDrawableBounds().getWidth(), 20.0f);
    auto extra = loadSvgDrawable ("designer-extra.svg");
    ASSERT_NE (extra, nullptr);
    EXPECT_EQ (extra->getName(), "designer-extra.svg");

    // Capitals: no group matches them before the lower-case load fills the cache; after it they hit.
    EXPECT_EQ (loadSvgDrawable ("LABEL-NEW.SVG"), nullptr);
    // Nothing before this line may load "label-new.svg", or the capitals above would already hit
    // the cache. That is a reason for the fresh process.
    ASSERT_NE (loadSvgDrawable ("label-new.svg"), nullptr);
    auto capital = loadSvgDrawable ("LABEL-NEW.SVG");
    ASSERT_NE (capital, nullptr);
    EXPECT_EQ (capital->getName(), "label-new.svg");

    // A broken override image stays missing for the run; a broken override drawing is not cached.
    EXPECT_FALSE (loadUiImage ("broken.png").isValid());
    EXPECT_EQ (loadSvgDrawable ("broken.svg"), nullptr);
}

TEST (UiAssetOverride, ChildProcessPasses)
{
    juce::TemporaryFile scratch;
    auto root = scratch.getFile();
    // The child runs from root/app, so its upward search looks there and then in root, where this
    // folder lies.
    auto ui = root.getChildFile ("design").getChildFile ("UI");
    ASSERT_TRUE (ui.createDirectory());
    writePng (solidImage (juce::Colours::red), ui.getChildFile ("knob.png"));
    writePng (solidImage (juce::Colours::blue), ui.getChildFile ("settings.png"));
    ui.getChildFile ("kick.svg").replaceWithText (
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 2\"><rect width=\"2\" height=\"2\" fill=\"#FF0000\"/></svg>");
    ui.getChildFile ("designer-extra.svg").replaceWithText (
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 2\"><rect width=\"4\" height=\"2\" fill=\"#00FF00\"/></svg>");
    ui.getChildFile ("broken.png").replaceWithText ("not a picture");
    ui.getChildFile ("broken.svg").replaceWithText ("not a drawing");

    // The working folder offers other pictures under the same names, and names of its own.
    auto work = root.getChildFile ("work");
    auto workUi = work.getChildFile ("design").getChildFile ("UI");
    ASSERT_TRUE (workUi.createDirectory());
    // Same name, other colour and size: were the working folder searched, the child would see a
    // width of 4.
    writePng (solidImage (juce::Colours::green).rescaled (4, 4), workUi.getChildFile ("knob.png"));
    workUi.getChildFile ("working-folder-only.png").replaceWithText ("x");
    workUi.getChildFile ("working-folder-only.svg")
        .replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 2\"><rect width=\"2\" height=\"2\"/></svg>");

    // The program's own folder is what the kernel says it is, so the copy runs from root/app.
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget();
    const auto copy = root.getChildFile ("app").getChildFile (self.getFileName());
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    std::error_code error;
    // A hard link is as good as a copy and costs no space; a symbolic link would not do, since the
    // kernel would report its target as the running program. Links cannot cross file systems, so a
    // failure falls back to copying.
    std::filesystem::create_hard_link (self.getFullPathName().toStdString(), copy.getFullPathName().toStdString(), error);
    if (error)
    {
        ASSERT_TRUE (std::filesystem::copy_file (self.getFullPathName().toStdString(), copy.getFullPathName().toStdString()));
    }

    auto previous = juce::File::getCurrentWorkingDirectory();
    // The child inherits the working folder and the variable when it starts, so both are set
    // before and put back right after, ahead of the ASSERT that could leave the test early.
    work.setAsCurrentWorkingDirectory();
    ::setenv (overrideChildVariable, "1", 1);

    juce::ChildProcess child;
    // The filter keeps the child from running this parent test again and so starting children
    // without end.
    const bool started = child.start (juce::StringArray { copy.getFullPathName(), "--gtest_filter=UiAssetOverrideChild.*" });

    ::unsetenv (overrideChildVariable);
    previous.setAsCurrentWorkingDirectory();
    ASSERT_TRUE (started);

    // Reads until the child closes its output, before waiting: a child blocked on a full pipe
    // would never finish.
    auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // Exit code 0 alone is not enough: a skipped test, or a filter that matches nothing, also ends
    // with 0. Only a test that ran is counted as passed.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    root.deleteRecursively();
}
