// The file error codes, which the sound formats' readers return as well.
#pragma once
#include "platform/formats/file_errors.h"
