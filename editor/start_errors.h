// The start-up's text-mode report of a file error code.
#pragma once

// Prints the message for the code, then "\n"; returns the code.
int report_start_error(int code);
