#pragma once

#include "factory/FactoryPreset.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace tamzo::presets
{
// Whether two factory lists are the same list: the same entries in the same order, sharing their
// trees.
inline bool isSameFactoryList (const std::vector<FactoryPreset>& a, const std::vector<FactoryPreset>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const FactoryPreset& x, const FactoryPreset& y)
                       {
                           return x.state == y.state && x.isInit == y.isInit && x.name == y.name && x.category == y.category
                                  && x.presetId == y.presetId && x.linkedKitId == y.linkedKitId
                                  && x.linkedSequenceId == y.linkedSequenceId;
                       });
}

// One thing made from the factory list (the factory's rows of the browser's listing, its part of
// the library index), kept for as long as the list it was made from is the list asked about. The
// list does not change while the app runs, so each is made once and shared by every scan. Any
// thread; locks itself.
class FactoryMade
{
public:
    // What was made from `list` last, or null when that was another list or nothing yet.
    template <typename Made>
    std::shared_ptr<const Made> find (const std::vector<FactoryPreset>& list, int initIndex) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (made == nullptr || madeWithInit != initIndex || ! isSameFactoryList (madeFrom, list))
            return {};
        return std::static_pointer_cast<const Made> (made);
    }

    void keep (const std::vector<FactoryPreset>& list, int initIndex, std::shared_ptr<const void> thing)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        madeFrom = list;
        madeWithInit = initIndex;
        made = std::move (thing);
    }

private:
    mutable std::mutex mutex;
    std::vector<FactoryPreset> madeFrom;
    int madeWithInit = -1;
    std::shared_ptr<const void> made;
};
} // namespace tamzo::presets
