#pragma once

#include <cstdint>
#include <string>

// The parameter ID of a parameter name of the event language (compared
// without regard to case), 0 when the text names none.
uint16_t ProfileParamIDForName(const std::string& name);
// The name of a parameter ID 1 to 59; "" otherwise.
std::string ProfileParamNameForID(uint16_t paramID);
