// The editor's command line: sonivex [<filename>] [<options>].
#pragma once

// The program's name as it was started, without its directory, and the
// first file name given (nullptr: none). Set by parse_command_line.
extern const char *program_path;
extern const char *file_name;

// Reads the options R, B, D, M, P and ? and the file name, left to right;
// --help or -h is /?, --version prints the title line and ends with 0.
// The first error prints the usage text with its message and ends the
// program with exit code 1, so that a script can tell it from a run.
// It touches no device: the machine may still be off.
void parse_command_line(int argc, char **argv);

// Prints the usage text followed by message and ends with exit_code.
[[noreturn]] void show_usage(const char *message, int exit_code = 1);
