/*
 * Finds images, drawings and font data by name and keeps what it has decoded. loadUiImage prefers
 * a file in a design/UI folder on disk over the bundled data, while loadSvgDrawable takes the
 * bundled data first and turns to the disk when there is none. loadSvgDrawable gives its caller a
 * copy to own; getDrumPadLabelDrawable and getSvgAssetDrawable build on it but return pointers to
 * drawables they keep. The caches are changed without a lock, so the loading functions belong on
 * one thread.
 */
#include "ui/kit/UiAssets.h"

#include "library/LibraryFiles.h"
#include "ui/kit/SettingsIconData.h"

#include "BinaryData.h"
#include "DistressedTextureBinaryData.h"
#include "LightGreyTextureBinaryData.h"
#include "PlaybackButtonBinaryData.h"
#include "SectionChromeBinaryData.h"
#include "SegmentedControlBinaryData.h"
#include "TamzoFontBinaryData.h"
#include "WaveformIconBinaryData.h"

#include <cstring>
#include <map>
#include <vector>

namespace tamzo::ui
{
namespace
{
// Ten folders: the application's own and nine ancestors.
constexpr int overrideSearchDepth = 10;

// The master copy of a parsed drawing. It stays in the cache and callers receive duplicates, so
// recolouring or resizing one does not reach the others.
struct CachedSvgDrawable
{
    juce::String name;
    std::unique_ptr<juce::Drawable> drawable;
};

// Caches live on the heap until the process ends, so that nothing is destroyed after JUCE shut down.
std::map<juce::String, juce::Image>& cachedImages()
{
    static auto* cache = new std::map<juce::String, juce::Image>();
    return *cache;
}

std::vector<CachedSvgDrawable>& cachedDrawables()
{
    static auto* cache = []
    {
        auto* list = new std::vector<CachedSvgDrawable>();
        list->reserve (128);
        return list;
    }();
    return *cache;
}

juce::File searchUpwards (const juce::String& fileName, juce::File folder)
{
    for (int i = 0; i < overrideSearchDepth; ++i)
    {
        // An empty path or a folder that does not exist ends the search at once, without trying
        // its parents.
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            break;

        // For an application in /opt/app/bin the candidates lie in /opt/app/bin/design/UI,
        // /opt/app/design/UI, /opt/design/UI and /design/UI, and the nearest one wins.
        auto candidate = folder.getChildFile ("design").getChildFile ("UI").getChildFile (fileName);
        if (tamzo::files::isRegularFile (candidate))
            return candidate;

        // The root folder is its own parent, so this comparison ends the climb there before the
        // depth limit is reached.
        auto parent = folder.getParentDirectory();
        if (parent == folder)
            break;
        folder = parent;
    }
    return {};
}

std::unique_ptr<juce::Drawable> parseDrawable (const void* data, size_t size)
{
    return juce::Drawable::createFromImageData (data, size);
}
} // namespace

juce::File findUiAssetFileFrom (const char* fileName, const juce::File& applicationFolder)
{
    const auto name = juce::String::fromUTF8 (fileName != nullptr ? fileName : "");

    if (name.isEmpty())
        return {};

    return searchUpwards (name, applicationFolder);
}

juce::File findUiAssetFile (const char* fileName)
{
    // The framework's application file is the name the program was started by, taken from the
    // working folder when the shell found it on the search path; the kernel knows the real one.
    static const auto applicationFolder = juce::File ("/proc/self/exe").getLinkedTarget().getParentDirectory();
    // The folder is worked out at the first call and kept, but the search itself runs anew on each
    // call.
    return findUiAssetFileFrom (fileName, applicationFolder);
}

const char* getBundledUiAssetData (const char* fileName, int& sizeInBytes)
{
    // Cleared before anything can return, so a null result comes with a size of 0.
    sizeInBytes = 0;
    if (fileName == nullptr || *fileName == 0)
        return nullptr;

    using Lookup = const char* (*) (const char*, int&);
    // The order decides which data is used when two groups know the same name; the fonts come
    // last, through their own lookup below.
    static constexpr Lookup groups[] = {
        SegmentedControlBinaryData::getNamedResource, DistressedTextureBinaryData::getNamedResource,
        LightGreyTextureBinaryData::getNamedResource, WaveformIconBinaryData::getNamedResource,
        PlaybackButtonBinaryData::getNamedResource,   SectionChromeBinaryData::getNamedResource,
        BinaryData::getNamedResource,
    };

    for (auto lookup : groups)
    {
        // A local size keeps a group that finds nothing from leaving a value in the caller's
        // variable.
        int size = 0;
        if (auto* data = lookup (fileName, size); data != nullptr && size > 0)
        {
            sizeInBytes = size;
            return data;
        }
    }

    int size = 0;
    if (auto* data = getTamzoFontResourceData (fileName, size); data != nullptr && size > 0)
    {
        sizeInBytes = size;
        return data;
    }
    return nullptr;
}

const char* getTamzoFontResourceData (const char* name, int& sizeInBytes)
{
    sizeInBytes = 0;
    if (name == nullptr || *name == 0)
        return nullptr;

    int size = 0;
    if (auto* data = TamzoFontBinaryData::getNamedResource (name, size); data != nullptr && size > 0)
    {
        sizeInBytes = size;
        return data;
    }

    // The direct lookup goes by resource identifier. This second pass also accepts the original
    // file name, compared with regard to case, and translates it through the parallel list of
    // identifiers.
    for (int i = 0; i < TamzoFontBinaryData::namedResourceListSize; ++i)
        if (std::strcmp (TamzoFontBinaryData::originalFilenames[i], name) == 0)
            return TamzoFontBinaryData::getNamedResource (TamzoFontBinaryData::namedResourceList[i], sizeInBytes);

    return nullptr;
}

juce::Image loadUiImage (const char* fileName)
{
    if (fileName == nullptr || *fileName == 0)
        return {};

    const auto name = juce::String::fromUTF8 (fileName);
    auto& cache = cachedImages();
    // The image returned shares its pixels with the cached one, so callers must not paint into it;
    // a change would show wherever the same name is used.
    if (auto hit = cache.find (name); hit != cache.end())
        return hit->second;

    juce::Image image;
    // A file on disk is chosen because it exists, before its content is looked at, so the embedded
    // versions are not consulted once it is found.
    if (auto file = findUiAssetFile (fileName); tamzo::files::isRegularFile (file))
    {
        image = juce::ImageFileFormat::loadFrom (file);
    }
    else
    {
        bool decoded = false;
        if (name == "settings.png")
        {
            juce::MemoryOutputStream bytes;
            if (juce::Base64::convertFromBase64 (bytes, settingsIconBase64))
            {
                image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getDataSize());
                decoded = true;
            }
        }

        // Reached for other names, and for settings.png when its base64 text could not be
        // converted.
        if (! decoded)
        {
            int size = 0;
            // Decoded here rather than through the framework's image cache: this cache keeps every image
            // anyway, and the framework's would look at it every two seconds for as long as it lives.
            if (auto* data = getBundledUiAssetData (fileName, size); data != nullptr && size > 0)
                image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        }
    }

    // Null images are stored too. A name that failed once is not searched for again, so a file
    // added while the program runs is not picked up for it.
    cache.emplace (name, image);
    return image;
}

std::unique_ptr<juce::Drawable> loadSvgDrawable (const char* fileName)
{
    if (fileName == nullptr || *fileName == 0)
        return nullptr;

    const auto name = juce::String::fromUTF8 (fileName);
    auto& cache = cachedDrawables();
    for (auto& entry : cache)
    {
        if (entry.name.equalsIgnoreCase (name))
        {
            if (entry.drawable == nullptr)
                return nullptr;
            auto copy = entry.drawable->createCopy();
            copy->setName (entry.name);
            return copy;
        }
    }

    std::unique_ptr<juce::Drawable> drawable;
    int size = 0;
    // The reverse of the order in loadUiImage: a drawing on disk is used when no bundled data has
    // this name, and does not replace bundled data.
    if (auto* data = getBundledUiAssetData (fileName, size); data != nullptr && size >= 1)
    {
        drawable = parseDrawable (data, (size_t) size);
    }
    else if (auto file = findUiAssetFile (fileName); tamzo::files::isRegularFile (file))
    {
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes) && bytes.getSize() > 0)
            drawable = parseDrawable (bytes.getData(), bytes.getSize());
    }

    // Unlike a failed image, a failed drawing is not remembered, so the next request goes through
    // the whole search again.
    if (drawable == nullptr)
        return nullptr;

    // Painting depends on this name: drawTintedSvg uses it as the cache key and isUntintedSvgAsset
    // compares it with its list.
    drawable->setName (name);
    auto copy = drawable->createCopy();
    // If the drawing cannot be duplicated, the caller gets the original and nothing is cached,
    // since it cannot have two owners.
    if (copy == nullptr)
        return drawable;

    copy->setName (name);
    cache.push_back ({ name, std::move (drawable) });
    return copy;
}

juce::Drawable* getDrumPadLabelDrawable (const juce::String& drumName)
{
    struct PadLabel
    {
        const char* drumName;
        std::unique_ptr<juce::Drawable> drawable;
    };

    // The nine labels are loaded together at the first call. A drawing that fails leaves a null in
    // its row, so its drum name then gives the same answer as an unknown one.
    static auto* padLabelAssets = []
    {
        static constexpr std::pair<const char*, const char*> table[] = {
            { "KICK", "drumpad-kick.svg" },       { "SNARE", "drumpad-snare.svg" },
            { "HH", "drumpad-hh.svg" },           { "HH OPEN", "drumpad-hh-open.svg" },
            { "CLAP", "drumpad-clap.svg" },       { "TOM 1", "drumpad-tom1.svg" },
            { "TOM 2", "drumpad-tom2.svg" },      { "TOM 3", "drumpad-tom3.svg" },
            { "CRASH", "drumpad-crash.svg" },
        };
        auto* rows = new std::vector<PadLabel>();
        for (auto& [drum, file] : table)
            rows->push_back ({ drum, loadSvgDrawable (file) });
        return rows;
    }();

    // The table keeps ownership, so the caller must not delete the result. Case does not matter:
    // "Kick" finds the row of "KICK".
    for (auto& row : *padLabelAssets)
        if (drumName.equalsIgnoreCase (row.drumName))
            return row.drawable.get();
    return nullptr;
}

juce::Drawable* getSvgAssetDrawable (const juce::String& assetName)
{
    if (assetName.isEmpty())
        return nullptr;

    struct SvgAsset
    {
        juce::String name;
        std::unique_ptr<juce::Drawable> drawable;
    };

    static auto* cache = []
    {
        auto* list = new std::vector<SvgAsset>();
        list->reserve (128);
        return list;
    }();

    // Callers asking for the same name share a single drawable, so a change made through one
    // pointer is seen by the others.
    for (auto& asset : *cache)
        if (asset.name.equalsIgnoreCase (assetName))
            return asset.drawable.get();

    auto drawable = loadSvgDrawable (assetName.toRawUTF8());
    if (drawable == nullptr)
        return nullptr;

    cache->push_back ({ assetName, std::move (drawable) });
    // The pointer stays valid when the list grows past its reserved 128 entries, because the move
    // shifts the unique_ptr and not the drawable; entries are not removed either.
    return cache->back().drawable.get();
}
} // namespace tamzo::ui
