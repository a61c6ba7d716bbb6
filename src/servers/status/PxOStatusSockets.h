#pragma once

// The socket helpers of the server status side: sockets that never come
// back as descriptor 0, whole reads and writes over a stream, the two TCP
// exchanges with a server (its product name on its CITP port, a request to
// its daemon's file-transfer port) with the threads they run on, and a
// server's display name.

#include "platform/foundation/Foundation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class PexaObject;

int safesocket(int family, int type, int protocol);
void safeCloseSocket(int fd);
// Exactly `count` bytes, repeating after partial transfers and signals;
// -1 on any other error; a read answers fewer when the stream ends.
ssize_t readn(int fd, void* buffer, size_t count);
ssize_t writen(int fd, const void* buffer, size_t count);

// How long a background exchange waits to connect and for each read.
inline constexpr int kServerConnectTimeoutMs = 3000;
inline constexpr int kServerReadTimeoutMs = 5000;

// A connected TCP socket to the address (host order) and port, or -1 (also
// while the exchanges are being ended); closed with CloseServerSocket.
int ConnectToServer(uint32_t address, uint16_t port);
void CloseServerSocket(int fd);

// The background exchanges with servers (a product name, a daemon's file
// transfer), each on a thread of its own that connects by ConnectToServer.
// EndServerExchanges, at the program's shutdown, ends them all: the sockets
// they use are shut down, so that a connect or read in progress returns at
// once, and their threads are joined. Exchanges started later run as before.
// Both on the main thread.
// At most kMaxServerExchanges run at once, since presences from anyone on
// the network start them: one more is refused (false), and its caller asks
// again later.
inline constexpr std::size_t kMaxServerExchanges = 32;
bool StartServerExchange(std::function<void()> work);
void EndServerExchanges();
// How many exchanges run now.
std::size_t RunningServerExchanges();
// Reads once, up to 2048 bytes, what the server sends first on its CITP TCP
// port and takes the product name from it.
std::optional<std::string> ReadProductNameFrom(uint32_t address, uint16_t port);
// One file-transfer request to the daemon: the payload of its reply, or
// nothing when the reply is not one or arrives short.
std::optional<std::vector<uint8_t>> FetchFromDaemon(uint32_t address, uint16_t port,
                                                    const std::vector<uint8_t>& request);

// The name without "PexaTolvane on " and then without "Pexa on " in front.
platform::PlString screenNameForPexaName(const platform::PlString& name);
// With the address: "name (a.b.c.d)" when the address is known.
platform::PlString screenNameForPexa(PexaObject* pexa, bool withAddress);
