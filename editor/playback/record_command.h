// Block > Record: the rate prompt, then the marked block filled from the
// card, directly through the timer or by the voice driver's transfer.
#pragma once
#include <cstdint>

uint16_t record_command();
