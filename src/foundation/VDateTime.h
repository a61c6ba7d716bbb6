#pragma once

// Console time stamps count seconds since 1 January 2001 UTC; file dates count
// local seconds since 1 January 1904.

// The present time in whole seconds since 2001.
unsigned int VGetDateTime();

// Local seconds since 1904 to UTC seconds since 2001, with the present offset
// of the default time zone. With check, a time below the 1970-to-2001 interval
// counts as converted already and comes back unchanged.
unsigned int V1904To2001DateTime(int time, bool check);
// The reverse; with check, a time above the 1970-to-2001 interval comes back unchanged.
unsigned int V2001To1904DateTime(int time, bool check);

// The time (seconds since 2001; a 1904 time is recognised and converted) as
// ctime text without its line end, e.g. "Mon Jan  1 00:00:00 2001". The buffer
// must hold 26 bytes.
void VTimeToText(int time, char* buffer);
