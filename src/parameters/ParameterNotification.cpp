/*
 * Gives each thread its own record, separate from other threads' pushes.
 */
#include "parameters/ParameterNotification.h"

thread_local PresetParameterNotification presetParameterNotification;
