// The caller's line. Back-ends: the standard-I/O stream the BBS hands the
// door (the resident driver of a Linux door) and the kit's own serial-device
// driver. Both keep a 1024-byte receive ring and the one-minute send limit.
#ifndef AX_KIT_SERIAL_H_
#define AX_KIT_SERIAL_H_

#include <cstdint>

// Opens the line once at the end of start-up: 0 opened (or local),
// 31 a required resident driver is missing, 255 called a second time.
uint8_t OpenComm();

bool CarrierDetect();
void DropCarrier();
void SendChar(char c);          // returns when the character was accepted
bool CharWaiting();
char ReceiveChar();             // 0 when nothing is waiting
void PurgeInput();

#endif  // AX_KIT_SERIAL_H_
