// The questions every program of the suite answers as a Linux tool.
#include "tools/common/usual_options.h"

#include <cstring>

UsualOption usual_option(int argc, char **argv)
{
    if (argc != 2)
        return USUAL_NONE;
    if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))
        return USUAL_HELP;
    return strcmp(argv[1], "--version") ? USUAL_NONE : USUAL_VERSION;
}
