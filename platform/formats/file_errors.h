// File error codes, shared by the sound formats' readers, loading, saving,
// the file selector and the start-up messages.
#pragma once

enum {
    ERR_OPEN = 1,    // cannot be opened, or the name is a DOS device
    ERR_MEMORY = 2,  // larger than the space given (or no buffer)
    ERR_READ = 3,    // fewer bytes than a header needs
    ERR_WRITE = 4,   // write error or disk full
    ERR_FORMAT = 5,  // inconsistent or unsupported structure
    ERR_FLOPPY = 6,  // the absent floppy of a one-floppy machine
};
