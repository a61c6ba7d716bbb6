#pragma once

// The server status side's start-up: the main controller's link to the
// status controller (started when the controller wakes, its changes reported
// once per update, its server models looked up by address) and what the
// fixtures ask of the server side (profile names, troubleshooting texts).

#include "app/PxOServices.h"

// Installs the fixtures' server-status services and answers the link the
// main controller takes among its services; both live for the whole run.
PxServerStatusService* InstallServerStatus();
