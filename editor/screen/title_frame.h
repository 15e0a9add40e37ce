// The editor's frame: the dark grey screen, its light blue border and title
// bar, and the title in white over a black shadow.
#pragma once

void draw_frame();
