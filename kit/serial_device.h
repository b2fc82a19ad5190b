// The kit's own serial driver: a serial device opened by the door itself,
// in raw mode with the speed and data format left as the BBS set them. The
// device of port n (1-8) is the path in the environment variable
// AXBBS_COM<n> when set, else /dev/ttyS<n-1>. Received bytes go to a
// 1024-byte ring, filled whenever the program looks at the line; once it is
// full, further bytes are lost until the program reads some. Carrier is the
// modem's DCD line; a device without modem lines (a pty) has carrier until
// it hangs up.
#ifndef AX_KIT_SERIAL_DEVICE_H_
#define AX_KIT_SERIAL_DEVICE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/line_ops.h"
#include "kit/receive_ring.h"


// The device path of port n (1-based).
std::string SerialDevicePath(int port);

// The device path of the port at a base I/O address: the port table
// (0x3F8, 0x2F8, 0x3E8, 0x2E8 for COM1-COM4, where AXBBS_COM<n> applies),
// else the ttyS device whose /sys/class/tty/ttyS*/port names it. False when
// no device has that address.
bool SerialDevicePathForBase(uint16_t base, std::string& path);

// Opens the kit's own driver for the session: the device at params.PortBase
// when /I chose the driver (params.ByAddress), else the one of
// params.PortNumber, as SerialDeviceAttach. False when the device cannot be
// opened; SerialDeviceError then tells why.
bool OpenInternalUart(const LineParams& params);

// Makes the device at path the caller's line: opens it, installs the
// driver's exit procedure once, sets CommType::Device and CommInfo
// " Internal Comm Active". False when it cannot be opened.
bool SerialDeviceAttach(const std::string& path);

// Opens one device path as the line (OpenInternalUart, and tests).
bool SerialDeviceOpen(const std::string& path);

// Why the last open failed, for the fatal-error message.
const std::string& SerialDeviceError();

// True while a device is open.
bool SerialDeviceActive();

// Restores the device's terminal settings and closes it (the exit procedure).
void SerialDeviceClose();

// Carrier: DCD, or for a device without modem lines, not yet hung up.
bool SerialDeviceCarrier();

// Lowers DTR and RTS for about 2 seconds (36 ticks).
void SerialDeviceDropCarrier();

// Offers one byte to the line without waiting: true when it was accepted.
bool SerialDeviceTrySend(char c);

// Offers n bytes to the line in one write without waiting: the number
// accepted (0 when the line is busy or gone).
size_t SerialDeviceTrySend(const char* data, size_t n);

// Bytes waiting in the ring (after taking what the device has received).
size_t SerialDeviceWaiting();
// What the receive ring holds, without reading the device.
size_t SerialDeviceBuffered();

// The next byte of the ring, 0 when none is waiting.
char SerialDeviceReceive();

// Discards everything received and not yet read.
void SerialDevicePurge();

// The driver's operations as the line's back-end (CommType::Device).
extern const LineOps kSerialDeviceOps;

#endif  // AX_KIT_SERIAL_DEVICE_H_
