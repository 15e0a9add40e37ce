// The editor's command line: sonivex [<filename>] [<options>].
#pragma once

// The program path as the system gave it, and the first file name given
// (nullptr: none). Set by parse_command_line.
extern const char *program_path;
extern const char *file_name;

// Reads the options R, B, D, M, P and ? and the file name, left to right.
// The first error prints the usage text with its message and ends the
// program with exit code 0.
void parse_command_line(int argc, char **argv);

// Prints the usage text followed by message and ends with exit code 0.
[[noreturn]] void show_usage(const char *message);
