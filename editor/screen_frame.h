// The screen's frame: the dark grey background, the border, the title and
// its separator, drawn once when the graphics screen opens.
#pragma once

void draw_screen_frame();
