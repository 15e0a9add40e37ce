// How the programs tell switches from file names on their command lines.
#include "platform/dos/dos.h"

#include <cstring>

bool dos_arg_is_option(const char *arg)
{
    if ((arg[0] != '/' && arg[0] != '-') || arg[1] == '\0')
        return false;
    // A switch never holds a further slash, so "/home/u/x.voc" and
    // "-dir/x.voc" are paths as their user typed them, while "/R8000" and
    // "-d3" stay switches.
    return !std::strpbrk(arg + 1, "/\\");
}
