// The filter's cfront mode: one word through the cfront module's parse and
// print entries, called directly.  The arena is fixed, and so is the
// output buffer, which holds the longest text the printer makes: one
// print shows the whole text, or tells that it passes the printer's limit,
// so no text is ever shown cut.
#include "filt_cfront.h"

#include "dem_lib_cfront.h"

#include <new>

bool filt_cfront(const char *word, std::string &out)
{
    alignas(8) static char arena[CF_ARENA_SIZE];
    static char text[CF_MAX_TEXT + 1];
    __dem_init_cfront(__dem_default_fatal_func);
    try {
        cf_name name;
        if (__dem_parse_cfront(word, &name, arena, sizeof arena) != 0 ||
            __dem_print_cfront(&name, text, sizeof text) != 0)
            return false;
        out.assign(text);
        return true;
    } catch (const dem_fatal_unwind &) {
        return false;
    } catch (const std::bad_alloc &) {
        dem_write_fatal_line("out of memory");
        return false;
    }
}
