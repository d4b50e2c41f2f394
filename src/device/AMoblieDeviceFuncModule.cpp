/*
 * Defines the process-wide table pointer and the text-reader lookups.
 */
#include "device/AMoblieDeviceFuncModule.h"

TAMoblieDeviceFuncModule* MobileDeviceFuncs = nullptr;
TCoreFoundationTextReaders CoreFoundationTextReaders;
