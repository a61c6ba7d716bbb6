#pragma once

// Small helpers of the runtime's network endpoints: the pause between
// set-up attempts, the system's error text, and socket creation and closing
// that keep clear of descriptor 0.

#include <cstdint>

// Network set-up steps are retried: three attempts 5 ticks apart for sockets
// and options, two attempts one tick apart for a TCP connect.
constexpr int kNetSetupAttempts = 3;
constexpr int kNetSetupRetryTicks = 5;
constexpr int kNetConnectAttempts = 2;
constexpr int kNetConnectRetryTicks = 1;
// Socket buffers are raised to at least this.
constexpr int kNetMinSocketBuffer = 1000000;

// Waits `ticks` sixtieths of a second on the installed clock (a test's clock
// runs through the wait at once).
void SbNetWaitTicks(int ticks);

// The system's text for the calling thread's last error.
const char* SbErrnoText();
const char* SbErrnoText(int error);

// A socket, never descriptor 0: a 0 (which the system only hands out when
// someone closed it) is logged ("ERROR: someone must have closed socket 0.
// ignoring and retrying", level 128) and another socket asked for; a second
// 0 answers -1.
int SbSafeSocket(int family, int type, int protocol);
// Closes descriptors of 1 or more; smaller ones are logged (level 128) and
// left alone.
void SbSafeCloseSocket(int fd);

// "a.b.c.d" of a host-order address.
const char* SbIPText(uint32_t hostOrder, char buffer[16]);
