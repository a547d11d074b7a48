#include "filt_cfront.h"

bool filt_cfront(const char *, std::string &) { return false; }
