/*
 * Takes one drop waiting at the host and, while the top menu is current, opens its path as a typed
 * path is opened.
 */
#include "editor/files/file_drop.h"

#include <string>

#include "editor/files/file_error_boxes.h"
#include "editor/files/file_selector.h"
#include "editor/screen/menu.h"
#include "editor/screen/mouse.h"
#include "editor/files/sound_file_load.h"
#include "platform/core/host.h"

bool open_dropped_file()
{
    std::string path;
    if (!host_take_dropped_path(path))
        return false;
    // Away from the top menu the drop is still taken, which discards it, and true still reports
    // that one was waiting.
    if (current_menu != top_menu)
        return true;
    mouse_hide();
    // The name fields hold no more; a longer path cannot be opened whole.
    if (path.size() > size_t(PATH_CHARS))
        show_load_error(ERR_OPEN);
    else
        open_typed_path(path.c_str());
    mouse_show();
    return true;
}

void ignore_dropped_file()
{
    std::string path;
    host_take_dropped_path(path);
}
