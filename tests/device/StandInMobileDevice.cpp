// A device library that offers only some of the functions the binding needs.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t AMDeviceNotificationSubscribe(void*, uint32_t, uint32_t,
                                                                                         uint32_t, void**)
{
    return 0;
}

extern "C" __attribute__((visibility("default"))) uint32_t AMDeviceConnect(void*) { return 0; }
