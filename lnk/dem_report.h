// The error state of one class-based demangling and the operations that
// record it; both class-based demanglers derive from it.
#ifndef TARVIX_DEM_REPORT_H
#define TARVIX_DEM_REPORT_H

#include "dem_error.h"

class dem_report {
public:
    // A later report overwrites an earlier one, except that a refusal for
    // size or depth stands: what it cuts short reports nothing in its place.
    virtual void report_too_hard();
    virtual void report_syntax_error();
    virtual void report_reserved_character();
    virtual void report_unrecognized_character();
    // Raises the flag only; a clean result then becomes DEM_QUESTIONABLE.
    virtual void report_questionable();
    virtual void finalize_report();

protected:
    dem_report() = default;
    ~dem_report() = default;
    dem_report(const dem_report &) = delete;
    dem_report &operator=(const dem_report &) = delete;

    DEM_ERROR error = DEM_NO_ERROR;
    bool questionable = false;
};

#endif
