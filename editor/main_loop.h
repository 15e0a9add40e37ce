// The editor's interactive loop, run once with the graphics screen open and
// the first sound in the buffer; returns when quit_requested is set.
#pragma once

void main_loop();
