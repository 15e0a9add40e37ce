#pragma once
// The question-and-answer dialogue on standard input and output. Answers
// are lines; end of input keeps the current value of every setting left.
#include "tools/sonicfg/config_record.h"

#include <cstddef>

constexpr size_t ANSWER_LINE = 19;  // characters of an answer, the line end included

enum Entry { ENTRY_KEEP, ENTRY_VALUE, ENTRY_INVALID, ENTRY_OUT_OF_BOUNDS };

// Judges an answer line (its line end removed) at a number prompt.
Entry parse_number_entry(const char *line, long lower, long upper, long *value);
// Judges an answer line at an on/off prompt: "on" is 1, "off" 0, any case.
Entry parse_on_off_entry(const char *line, int *value);

// Asks the nine settings in order, each followed by its confirmation line.
void ask_settings(ConfigBlock *config);
// "! Write the configuration !" until Y or N; end of input is N.
bool ask_write_confirmation();
