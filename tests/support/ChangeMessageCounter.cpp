/*
 * Drains the processor's queued change messages before it registers as a listener and again at
 * each reading, so earlier changes stay uncounted.
 */
#include "support/ChangeMessageCounter.h"

namespace tamzo::test
{
ChangeMessageCounter::ChangeMessageCounter (PLOVEKAudioProcessor& p) : processor (p)
{
    processor.dispatchPendingMessages();
    processor.addChangeListener (this);
}

ChangeMessageCounter::~ChangeMessageCounter()
{
    processor.removeChangeListener (this);
}

int ChangeMessageCounter::count()
{
    processor.dispatchPendingMessages();
    return received;
}
} // namespace tamzo::test
