#pragma once

// Names the notifying push that the state sync is making on this thread, so that the
// processor's own listener can tell that echo apart from a real host change.
// Empty (null processor) unless such a push is in progress on the calling thread.
struct PresetParameterNotification
{
    const void* processor = nullptr;
    int parameterIndex = -1;
    float value = 0;
};

extern thread_local PresetParameterNotification presetParameterNotification;
