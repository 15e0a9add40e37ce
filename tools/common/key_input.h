#pragma once
// Single-key answers to yes/no questions, from a terminal or from a pipe.

// One key: on a terminal a single keypress without Enter; from a pipe or a
// file the first character of the next line (the rest of it is dropped).
// -1 at end of input.
int read_key();
// read_key() upper-cased, echoed to standard output when printable.
int read_key_echoed_upper();
// "File NAME already exists, overwrite ?" until Y or N; end of input is N.
bool ask_overwrite(const char *name);
