/*
 * Keeps one error code and a separate flag for a demangling; the guarded setters test for
 * DEM_TOO_HARD first, so report order matters only among the other errors.
 */
#include "dem_report.h"

void dem_report::report_too_hard() { error = DEM_TOO_HARD; }

void dem_report::report_syntax_error()
{
    if (error != DEM_TOO_HARD)
        error = DEM_SYNTAX_ERROR;
}

void dem_report::report_reserved_character()
{
    if (error != DEM_TOO_HARD)
        error = DEM_RESERVED_CHARACTER;
}

void dem_report::report_unrecognized_character()
{
    if (error != DEM_TOO_HARD)
        error = DEM_UNRECOGNIZED_CHARACTER;
}

void dem_report::report_questionable() { questionable = true; }

void dem_report::finalize_report() {}
