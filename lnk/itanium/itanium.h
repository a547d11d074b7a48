// The Itanium engine on nodes: a symbol is read once into a tree of small
// nodes, which one printer then writes, once, into the caller's buffer.
// The dispatcher reaches it through full_demangle and type_demangle when
// the build selects it (TARVIX_ITANIUM_NODES).
#ifndef TARVIX_ITANIUM_H
#define TARVIX_ITANIUM_H

#include "dem_error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace itanium {

// The one writer of a text: into the caller's buffer of size bytes (none
// when size is 0), cut to its first size - 1 bytes and NUL-terminated;
// past the buffer's end it only counts, up to the text bound, past which
// it stops and reports the text too long.  It alone knows the last byte
// written, so it alone applies the blank rule.
class text_writer {
public:
    text_writer(char *buf, size_t size) : buf(buf), size(size) {}
    text_writer(const text_writer &) = delete;
    text_writer &operator=(const text_writer &) = delete;

    void put(char c)
    {
        if (count >= limit) {
            over = true;
            return;
        }
        if (count + 1 < size)
            buf[count] = c;
        ++count;
        last_byte = c;
    }
    void put(const char *s, size_t n)
    {
        // The common case: the bytes fit the buffer.
        if (n != 0 && count + n < size && n <= limit - count) {
            std::memcpy(buf + count, s, n);
            count += n;
            last_byte = s[n - 1];
            return;
        }
        put_rest(s, n);
    }
    // A blank when the last byte written and next would fuse into another
    // token.
    void space_before(char next);
    // The byte written last, or NUL before the first.
    char last() const { return last_byte; }
    // Bytes of the whole text so far, written or counted.
    size_t length() const { return count; }
    // The blank rule takes c for the last byte from here on: a text put
    // in where a reference made earlier stood joins what follows as the
    // reference did.
    void take_last_as(char c) { last_byte = c; }
    // Past the text bound: the printer stops.
    bool full() const { return over; }
    // The NUL after the part of the text that fits.
    void terminate()
    {
        if (size > 0)
            buf[count < size ? count : size - 1] = '\0';
    }

private:
    void put_rest(const char *s, size_t n);
    char *buf;
    size_t size;
    size_t count = 0;
    char last_byte = 0;
    bool over = false;
    static const size_t limit;
};

struct engine;

class __gnu3_lib_demangler {
public:
    explicit __gnu3_lib_demangler(dem_fatal_func hook);
    ~__gnu3_lib_demangler();
    __gnu3_lib_demangler(const __gnu3_lib_demangler &) = delete;
    __gnu3_lib_demangler &operator=(const __gnu3_lib_demangler &) = delete;

    bool no_return_type = false;
    // The outermost function prints its name alone.
    bool no_params = false;
    // A whole symbol, printed into out on success.
    DEM_ERROR full_demangle(const char *symbol, text_writer &out);
    // One <type> as the whole input, as typeid names it.
    DEM_ERROR type_demangle(const char *type, text_writer &out);
    // Heap bytes kept between calls.
    uint64_t retained_heap() const;

private:
    engine *e;
};

} // namespace itanium

#endif
