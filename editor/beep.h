// The console bell, heard even while the speaker is held in sample mode.
#pragma once

void beep();
