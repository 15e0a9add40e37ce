// The frame the editor draws when its screen opens.
#include "editor/screen/title_frame.h"
#include "platform/screen/graphics.h"

void draw_frame()
{
    static const char title[] = "\x04 Sonivex Version 1.0 \x04";
    graph_set_fill_colour(8);
    graph_bar(0, 0, SCREEN_W - 1, SCREEN_H - 1);
    graph_set_colour(9);
    graph_rectangle(0, 0, SCREEN_W - 1, SCREEN_H - 1);
    graph_line(0, 14, SCREEN_W - 1, 14);
    graph_set_colour(0);
    // The title is drawn first in black, two pixels right and one down, and then in white over it,
    // so the black shows as a shadow.
    graph_text(222, 5, title);
    graph_set_colour(15);
    graph_text(220, 4, title);
}
