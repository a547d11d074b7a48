// The vocabulary every scheme's demangler shares with the dispatcher above
// it: the result codes of the class-based demanglers and the fatal-error
// hook with its unwinding.  It sits below the engines, so that no engine
// needs the dispatcher's header.
#ifndef TARVIX_DEM_ERROR_H
#define TARVIX_DEM_ERROR_H

// Result of full_demangle; 0 and 4 are accepted.
enum DEM_ERROR {
    DEM_NO_ERROR = 0,
    DEM_TOO_HARD = 3,
    DEM_QUESTIONABLE = 4,
    DEM_SYNTAX_ERROR = 5,
    DEM_RESERVED_CHARACTER = 6,
    DEM_UNRECOGNIZED_CHARACTER = 7
};

// A fatal hook takes a message and does not return.
typedef void (*dem_fatal_func)(const char *message);

// Thrown by the default fatal hook once its line is written; the exported
// entries catch it and return 1.  Frames in between release what they own.
struct dem_fatal_unwind {
};

// Writes the one fatal line, "demangle fatal internal error: <message>",
// to standard error.
void dem_write_fatal_line(const char *message);

// Writes the fatal line and unwinds the call.
[[noreturn]] void __dem_default_fatal_func(const char *message);

#endif
