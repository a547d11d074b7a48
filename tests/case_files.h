// The symbols of the case files, for tests that run them another way.
#ifndef TARVIX_CASE_FILES_H
#define TARVIX_CASE_FILES_H

#include <string>
#include <vector>

// Every symbol of every case line (null ones left out), in file order.
std::vector<std::string> case_symbols();

#endif
