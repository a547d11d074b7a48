// The Itanium engine: a symbol is read once into a tree of small nodes,
// which one printer then writes, once, into the caller's buffer.  The
// dispatcher reaches it through full_demangle and type_demangle.
#ifndef TARVIX_ITANIUM_H
#define TARVIX_ITANIUM_H

#include "dem_error.h"

class parts_recorder;

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace itanium {

// The longest text: beyond it the symbol is refused as too hard, so that
// a symbol that doubles its text with every back-reference costs at most
// this much writing.
constexpr size_t max_text = size_t(16) << 20;

// The one writer of a text: into the caller's buffer of size bytes (none
// when size is 0), cut to its first size - 1 bytes and NUL-terminated;
// past the buffer's end it only counts, up to the text bound, past which
// it stops and reports the text too long.  It alone knows the last byte
// written, so it alone applies the blank rule.
class text_writer {
public:
    text_writer(char *buf, size_t size)
        : buf(buf), size(size), fits(size == 0 ? 0 : size - 1 < max_text ? size - 1 : max_text)
    {
    }
    text_writer(const text_writer &) = delete;
    text_writer &operator=(const text_writer &) = delete;

    void put(char c)
    {
        if (count >= max_text) {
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
        if (n != 0 && count + n <= fits) {
            copy(buf + count, s, n);
            count += n;
            last_byte = s[n - 1];
            return;
        }
        put_rest(s, n);
    }
    // Two texts of n and m bytes, both more than none, one after the
    // other: one write where both fit the buffer.
    void put(const char *s, size_t n, const char *t, size_t m)
    {
        if (count + n + m <= fits) {
            copy(buf + count, s, n);
            copy(buf + count + n, t, m);
            count += n + m;
            last_byte = t[m - 1];
            return;
        }
        put(s, n);
        put(t, m);
    }
    // The n bytes of this text from offset from, written or counted
    // before and ending in last, once more: copied where the buffer holds
    // them, counted past its end.  The caller keeps within the text bound.
    void put_again(size_t from, size_t n, char last)
    {
        const size_t room = fits > count ? fits - count : 0;
        // The bytes that land in the buffer were in it before.
        if (room)
            std::memcpy(buf + count, buf + from, n < room ? n : room);
        count += n;
        last_byte = last;
    }
    // A blank when the last byte written and next would fuse into another
    // token (inline, in itanium_private.h).
    inline void space_before(char next);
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
    // n bytes, n > 0: most words are short, and a short copy takes two
    // overlapping moves instead of a call; the shortest (the marks,
    // "::", ", ") are tested first.
    static void copy(char *to, const char *from, size_t n)
    {
        if (n < 4) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        } else if (n < 8) {
            uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else if (n <= 16) {
            uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else {
            std::memcpy(to, from, n);
        }
    }
    void put_rest(const char *s, size_t n);
    char *buf;
    size_t size;
    // The end of the bytes both written and within the text bound: the
    // buffer's size - 1, or max_text.  (count never passes max_text, and
    // no length of a text in memory takes count + n past SIZE_MAX.)
    size_t fits;
    size_t count = 0;
    char last_byte = 0;
    bool over = false;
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
    // The standard library's names in their short forms.
    bool simplify = false;
    // Where the printer marks the parts of the name as it writes them, or
    // null.
    parts_recorder *parts = nullptr;
    // A whole symbol, printed into out on success.
    DEM_ERROR full_demangle(const char *symbol, text_writer &out);
    // One <type> as the whole input, as typeid names it.
    DEM_ERROR type_demangle(const char *type, text_writer &out);
    // Heap bytes kept between calls.
    uint64_t retained_heap() const { return kept; }

private:
    // The input with this object's options.
    DEM_ERROR read(const char *input, bool whole_symbol, text_writer &out);
    engine *e;
    uint64_t kept = 0; // the engine's held bytes after the last call
};

// A run of the engine on the caller's memory instead of the heap: the
// engine itself, its arena and its stacks are carved from scratch, and
// nothing else is taken, locked or kept, so that a signal handler may
// make it.  The arena and the stacks never grow past their shares; a
// fatal error ends the run, without the hook, with its message.
struct scratch_run {
    DEM_ERROR result = DEM_NO_ERROR;
    // The length of the whole text, as text_writer::length gives it.
    size_t length = 0;
    // The scratch ran out before the run ended (result is then
    // DEM_TOO_HARD).
    bool ran_out = false;
    // The message of the fatal error that ended the run, or null.
    const char *fatal_message = nullptr;
    // scratch_bound of the input's length.
    size_t bound = 0;
};

struct scratch_options {
    bool whole_symbol; // a symbol, or one <type>
    bool no_return_type;
    bool no_params;
    bool simplify;
};

// The text goes into buf of size bytes as a text_writer puts it.
scratch_run run_on_scratch(const char *input, const scratch_options &o, char *buf, size_t size, void *scratch,
                           size_t scratch_size);

// The scratch that is enough for any input of length bytes: the engine,
// the arena for the most nodes and lists such an input may make, and each
// stack for as many entries.
size_t scratch_bound(size_t length);

} // namespace itanium

#endif
