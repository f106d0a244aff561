/*
 * Defines the shared polling flag, which starts cleared at program start.
 */
#include "app/devicepolling.h"

bool currentDevicePolling = false;
