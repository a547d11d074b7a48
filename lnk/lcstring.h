// The growable, always NUL-terminated byte string of the class-based
// demanglers, and its variant with N inline bytes.
#ifndef TARVIX_LCSTRING_H
#define TARVIX_LCSTRING_H

#include <cstdint>
#include <cstring>

class __lcstring {
public:
    char *text;          // length bytes of text, then a NUL
    uint32_t length;     // bytes of text, NUL excluded
    uint32_t capacity;   // size of the buffer; always greater than length
    bool heap_owned;     // text is a heap block of ours

    __lcstring(const __lcstring &) = delete;

    // Growth: each replacement block holds 2 * n + 32 bytes.
    void allocate(unsigned n);
    void reallocate(unsigned n);
    void extendcopy(unsigned keep, unsigned n);
    void extendshift(unsigned keep, unsigned n, unsigned shift);

    __lcstring &assign(const __lcstring &s, unsigned pos, unsigned count);
    __lcstring &assign(const char *s, unsigned pos, unsigned count);
    __lcstring &append(const __lcstring &s, unsigned pos, unsigned count);
    __lcstring &append(const char *s, unsigned pos, unsigned count);

    static const char *db_pretty_print(const __lcstring *s, int, const char *);

    // Whole-string operations.
    __lcstring &append(const char *s) { return append_bytes(s, (unsigned)std::strlen(s)); }
    __lcstring &append(const __lcstring &s) { return append_bytes(s.text, s.length); }
    __lcstring &append(char c)
    {
        unsigned m = length + 1;
        if (m >= capacity)
            extendcopy(length, m);
        text[length] = c;
        text[m] = '\0';
        length = m;
        return *this;
    }
    __lcstring &prepend(const char *s) { return prepend_bytes(s, (unsigned)std::strlen(s)); }
    __lcstring &prepend(const __lcstring &s) { return prepend_bytes(s.text, s.length); }
    __lcstring &operator=(const __lcstring &t);
    __lcstring &operator=(const char *s);
    void clear()
    {
        length = 0;
        text[0] = '\0';
    }

    bool empty() const { return length == 0; }
    char last() const { return length ? text[length - 1] : '\0'; }
    const char *c_str() const { return text; }

    __lcstring &append_bytes(const char *s, unsigned k);
    __lcstring &prepend_bytes(const char *s, unsigned k);
    __lcstring &assign_whole(const char *s, unsigned k);

protected:
    __lcstring(char *inline_buf, unsigned n)
        : text(inline_buf), length(0), capacity(n), heap_owned(false)
    {
        inline_buf[0] = '\0';
    }
    ~__lcstring();
    void init_from(const char *s, unsigned len);
};

// Thrown when growth would pass the limit of an lcstring_growth_limit.
struct lcstring_limit_exceeded {
};

// While one is alive, all strings of the thread that made it may take at
// most the given number of heap bytes for their buffers; growth past it
// throws lcstring_limit_exceeded.  Each thread has its own limit.
class lcstring_growth_limit {
    uint64_t saved;

public:
    explicit lcstring_growth_limit(uint64_t bytes);
    ~lcstring_growth_limit();
    lcstring_growth_limit(const lcstring_growth_limit &) = delete;
    lcstring_growth_limit &operator=(const lcstring_growth_limit &) = delete;
};

// Heap bytes held by the buffers of this thread's strings right now.
uint64_t lcstring_heap_held();

template <unsigned N>
class __lcstring_var : public __lcstring {
    static_assert(N >= 1, "an inline buffer needs room for the NUL");
    char inline_text[N];

public:
    __lcstring_var() : __lcstring(inline_text, N) {}
    explicit __lcstring_var(const char *s) : __lcstring(inline_text, N)
    {
        init_from(s, (unsigned)std::strlen(s));
    }
    __lcstring_var(const __lcstring &s) : __lcstring(inline_text, N) { init_from(s.text, s.length); }
    __lcstring_var(const __lcstring_var &s) : __lcstring(inline_text, N) { init_from(s.text, s.length); }
    __lcstring_var &operator=(const __lcstring &t)
    {
        __lcstring::operator=(t);
        return *this;
    }
    __lcstring_var &operator=(const __lcstring_var &t)
    {
        __lcstring::operator=(t);
        return *this;
    }
    __lcstring_var &operator=(const char *s)
    {
        __lcstring::operator=(s);
        return *this;
    }
};

#endif
