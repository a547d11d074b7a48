// The filter's cfront mode: one word through the cfront module.
#ifndef TARVIX_FILT_CFRONT_H
#define TARVIX_FILT_CFRONT_H

#include <string>

// Sets out to the demangled text of word and returns true, or returns
// false (word rejected, or a fatal internal error after its one line on
// standard error).  The cfront module keeps its state at file level and
// this call takes no lock: one thread at a time, as in the filter.
bool filt_cfront(const char *word, std::string &out);

#endif
