// The arena of the vorn0 demangler: every record, copied identifier and
// temporary array of one symbol comes from one static block, emptied at
// the start of the next parse.
#include "vorn0.h"

#include <cstdint>
#include <cstring>

dem_fatal_func __dem_fatal;

namespace vorn0 {

alignas(8) char __name_buffer[name_buffer_size];
char *mem_reservoir = __name_buffer;

// n zeroed bytes at the next multiple of 8; at most 32767 bytes in use.
void *allocate(unsigned n)
{
    size_t used = (size_t)(mem_reservoir - __name_buffer);
    used = (used + 7) & ~(size_t)7;
    if (used + n >= name_buffer_size)
        __dem_fatal("internal demangling buffer is too small");
    mem_reservoir = __name_buffer + used;
    std::memset(mem_reservoir, 0, n);
    mem_reservoir += n;
    return __name_buffer + used;
}

// Gives back the unused tail of the most recent allocation.
void deallocate(int n)
{
    mem_reservoir -= n;
}

// The decimal text of n in the arena; none for 0.
char *convert_number(int n)
{
    if (n == 0)
        return nullptr;
    char digits[12];
    int count = 0;
    for (unsigned v = (unsigned)n; v != 0; v /= 10)
        digits[count++] = (char)('0' + v % 10);
    char *text = static_cast<char *>(allocate(count + 1));
    for (int i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    return text;
}

} // namespace vorn0
