#pragma once
// The socket under a connection to a phone service, read and written here directly.
#include <libimobiledevice/libimobiledevice.h>

#include <cstddef>
#include <sys/types.h>

namespace mobiledevice {

// The connection's socket, switched to blocking reads and writes that give up on a phone
// silent for 30 seconds (usbmux hands it out non-blocking); -1 when that fails.
int blockingSocket(idevice_connection_t connection);

// What recv gives, except that a reply not there yet is first waited for briefly without
// sleeping: a phone close by answers within microseconds, and a sleep and wake-up cost more.
ssize_t receiveSoon(int fd, char* target, size_t room);

// Sends a and then b, all of them, without SIGPIPE; false when the phone is gone.
bool sendAll(int fd, const char* a, size_t aSize, const char* b = nullptr, size_t bSize = 0);

}  // namespace mobiledevice
