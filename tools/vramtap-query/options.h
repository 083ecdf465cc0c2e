// vramtap-query's command line.
#ifndef VRAMTAP_QUERY_OPTIONS_H
#define VRAMTAP_QUERY_OPTIONS_H

#include <string>

enum class Output { Totals, Mask, Adapters, Preferred, Version, Help };

struct Options {
    Output output = Output::Totals;
    bool json = false;
    int mask = 0; // for Output::Mask
};

extern const char usage[]; // one line
extern const char help[];  // every option

// Reads argv into options; false, with the reason, for a bad command line.
bool ParseOptions(int argc, char **argv, Options &options, std::string &problem);

#endif
