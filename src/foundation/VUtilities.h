#pragma once

#include "foundation/VStr255.h"

// The built-in string tables: 1002 (console file and folder names) and 2001 to
// 2003 (per device type: load-module file, display name, abbreviation). An
// unknown table or a row past its end gives the empty text.
void VGetResourceString(VStr255& text, unsigned short table, unsigned short row);
VStr255 VGetResourceString(unsigned short table, unsigned short row);

// One, two or three bullets, or an ellipsis, as Mac Roman C strings (one byte
// per mark). TripleBullet marks log lines.
char const* Bullet();
char const* DoubleBullet();
char const* TripleBullet();
char const* Ellipsis();

// The name of a console window by its code; the empty name for an unknown code.
char const* GetWindowEventName(unsigned short code);

// True only when the whole text is one decimal integer (blanks before it allowed);
// the value is stored then.
bool ScanForNumber(unsigned char* pascal, int* value);
// True when the first length characters, up to a terminator, are all ASCII digits.
bool IsNumber(char const* text, unsigned short length);

// Case changes in place, ASCII letters only.
void ToUpper(unsigned char* pascal);
void ToUpper(char* text);
void ToLower(unsigned char* pascal);
void ToLower(char* text);

void ClearMem(void* buffer, int length);

// The size zlib compresses the data to, or the data's own size when that does
// not come out smaller; 0 for no data.
unsigned int GetCompressedSize(void const* data, unsigned int size);

// The parameter ID an encoder controls (encoders 1 to 29, or 101 to 129); 0 otherwise.
unsigned short EncoderID55ToParamID(unsigned short encoder);

// The number a thumbwheel shows for an internal number.
int GetUserThumbwheelNumber(int number);
