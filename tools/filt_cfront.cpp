// The filter's cfront mode: one word through the cfront module's parse and
// print entries, called directly.  The arena is fixed; the output buffer
// grows until the text fits or passes the printer's limit, so no text is
// ever shown cut.
#include "filt_cfront.h"

#include "dem_lib_cfront.h"
#include "dem_lib_cplus.h"

#include <cstring>
#include <new>
#include <vector>

bool filt_cfront(const char *word, std::string &out)
{
    static std::vector<char> arena(CF_ARENA_SIZE);
    __dem_init_cfront(__dem_default_fatal_func);
    try {
        cf_name name;
        if (__dem_parse_cfront(word, &name, arena.data(), arena.size()) != 0)
            return false;
        std::vector<char> buf(256);
        for (;;) {
            if (__dem_print_cfront(&name, buf.data(), buf.size()) == 0) {
                out.assign(buf.data());
                return true;
            }
            // Longer than the printer's limit: no buffer makes it fit.
            if (buf.size() > CF_MAX_TEXT)
                return false;
            buf.resize(buf.size() * 2 > CF_MAX_TEXT + 1 ? CF_MAX_TEXT + 1 : buf.size() * 2);
        }
    } catch (const dem_fatal_unwind &) {
        return false;
    } catch (const std::bad_alloc &) {
        dem_write_fatal_line("out of memory");
        return false;
    }
}
