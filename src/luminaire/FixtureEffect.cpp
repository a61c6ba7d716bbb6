#include "luminaire/Fixture.h"
