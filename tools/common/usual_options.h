#pragma once
// The questions every program of the suite answers as a Linux tool.

enum UsualOption { USUAL_NONE, USUAL_HELP, USUAL_VERSION };

// USUAL_HELP for "--help" or "-h", USUAL_VERSION for "--version", each as
// the only argument; USUAL_NONE for any other command line.
UsualOption usual_option(int argc, char **argv);
