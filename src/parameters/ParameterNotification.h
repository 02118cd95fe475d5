#pragma once

struct PresetParameterNotification
{
    const void* processor = nullptr;
    int parameterIndex = -1;
    float value = 0;
};

extern thread_local PresetParameterNotification presetParameterNotification;
