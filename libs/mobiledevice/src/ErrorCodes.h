#pragma once
// How the results of libimobiledevice and libusbmuxd become the library's result codes.
#include "mobiledevice/MobileDevice.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <cstdint>

namespace mobiledevice {

inline uint32_t fromLockdown(lockdownd_error_t e)
{
    return e == LOCKDOWN_E_SUCCESS ? kAMDSuccess : kAMDLockdownErrorBase + static_cast<uint32_t>(-static_cast<int>(e));
}

inline uint32_t fromDevice(idevice_error_t e)
{
    return e == IDEVICE_E_SUCCESS ? kAMDSuccess : kAMDDeviceErrorBase + static_cast<uint32_t>(-static_cast<int>(e));
}

// AFC status codes are passed on as they are; the one negative value becomes "unknown".
inline uint32_t fromAfc(afc_error_t e)
{
    return static_cast<int>(e) < 0 ? static_cast<uint32_t>(AFC_E_UNKNOWN_ERROR) : static_cast<uint32_t>(e);
}

}  // namespace mobiledevice
