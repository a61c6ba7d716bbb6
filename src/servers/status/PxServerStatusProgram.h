#pragma once

// The server status side's start-up and shutdown: the main controller's link
// to the status controller (started when the controller wakes, its changes
// reported once per update, its server models looked up by address), what
// the fixtures ask of the server side (profile names, troubleshooting
// texts), and the end of the process-wide server services with the program.

#include "app/PxOServices.h"

// Installs the fixtures' server-status services and answers the link the
// main controller takes among its services; both live for the whole run.
PxServerStatusService* InstallServerStatus();

// The program's shutdown of the server side: the Remote window, the status
// controller, the background exchanges with servers (their threads joined)
// and the CITP client go, in that order (each holds or feeds the one after
// it); their sockets are closed and their timer stopped. A program started
// later in the same process makes them afresh.
void EndServerStatus();
