/*
 * Refuses every symbol and prints only an empty text.
 */
#include "dem_lib_vorn0.h"

dem_fatal_func __dem_fatal;

int __dem_parse_vorn0(const char *) { return 1; }

int __dem_print_vorn0(char *buf, int size)
{
    // With no room for the terminator, buf stays untouched.
    if (size > 0)
        buf[0] = '\0';
    return -1;
}
