// The growable, always NUL-terminated byte string of the class-based
// demanglers, its variant with N inline bytes, and its variant whose
// blocks come from a text arena.
#ifndef TARVIX_LCSTRING_H
#define TARVIX_LCSTRING_H

#include <cstdint>
#include <cstring>
#include <utility>

// Blocks for the strings of one demangling call, cut from large chunks one
// after another.  A block at the top can grow in place and is given back
// when its string goes; the rest is given back all at once by reset().
// The chunks stay for the next call, unless they grew large.  The chunks
// are the heap the blocks take: each is counted against the thread's
// lcstring_growth_limit when it is made, and those kept from an earlier
// call when a call starts, so that the limit bounds the heap the texts of
// a call hold, however its blocks lie in them.
class text_arena {
public:
    text_arena() = default;
    ~text_arena();
    text_arena(const text_arena &) = delete;
    text_arena &operator=(const text_arena &) = delete;

    // A block of n bytes.
    char *take(uint32_t n)
    {
        if ((uint64_t)(end - top) < n)
            next_chunk(n);
        char *p = top;
        top += n;
        return p;
    }
    // Grows the block at p from n to m bytes where it is, when it is the
    // last one taken and its chunk has the room.
    bool extend(char *p, uint32_t n, uint32_t m)
    {
        if (p + n != top || (uint64_t)(end - p) < m)
            return false;
        top = p + m;
        return true;
    }
    void give_back(char *p, uint32_t n)
    {
        if (p + n == top)
            top = p;
    }
    // Every block is free again; chunks past the first are freed when
    // they hold more than keep_bytes in all.  The chunks kept count
    // against the thread's lcstring_growth_limit, as the call that starts
    // now holds them.
    void reset();

private:
    struct chunk {
        chunk *next;
        uint64_t size;
        char *data() { return reinterpret_cast<char *>(this + 1); }
    };
    static const uint32_t first_chunk = 16 << 10;
    static const uint64_t keep_bytes = 256 << 10;
    void next_chunk(uint32_t n);

    chunk *first = nullptr;   // the chunks, in order of use
    chunk *current = nullptr; // the one blocks are cut from now
    char *top = nullptr;      // its first free byte
    char *end = nullptr;      // its end
    uint64_t chunk_bytes = 0;
};

class __lcstring {
public:
    char *text;          // length bytes of text, then a NUL
    uint32_t length;     // bytes of text, NUL excluded
    uint32_t capacity;   // size of the buffer; always greater than length
    bool heap_owned;     // text is a heap block of ours
    // The block is read by other strings too (arena strings only): it is
    // never written again, and capacity is length + 1 so that any growth
    // moves the text to a block of its own.
    bool shared;
    text_arena *arena;   // or, when set, a block of this arena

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
        if (shared)
            return unshare(0);
        length = 0;
        text[0] = '\0';
    }
    // Keeps the first n bytes, n <= length.
    void truncate(unsigned n)
    {
        if (shared)
            return unshare(n);
        length = n;
        text[n] = '\0';
    }

    bool empty() const { return length == 0; }
    char last() const { return length ? text[length - 1] : '\0'; }
    const char *c_str() const { return text; }

    // s holds k bytes, and may lie in this very buffer.
    __lcstring &append_bytes(const char *s, unsigned k)
    {
        uint64_t m = (uint64_t)length + k;
        if (m >= capacity)
            return append_growing(s, k);
        // The source, if it is ours, lies before the end of the text.
        std::memcpy(text + length, s, k);
        text[m] = '\0';
        length = (uint32_t)m;
        return *this;
    }
    __lcstring &prepend_bytes(const char *s, unsigned k);
    __lcstring &assign_whole(const char *s, unsigned k)
    {
        if (k >= capacity || shared)
            reallocate(k);
        std::memmove(text, s, k);
        text[k] = '\0';
        length = k;
        return *this;
    }

protected:
    __lcstring(char *inline_buf, unsigned n)
        : text(inline_buf), length(0), capacity(n), heap_owned(false), shared(false), arena(nullptr)
    {
        inline_buf[0] = '\0';
    }
    ~__lcstring() { drop_block(); }
    void init_from(const char *s, unsigned len);

    // A shared block is left to its other readers: the first n bytes go
    // to a block of this string's own.
    void unshare(unsigned n);
    // Gives the block back, if it is ours alone.
    void drop_block()
    {
        if (heap_owned)
            free_heap_block();
        else if (arena && !shared)
            arena->give_back(text, capacity);
    }

private:
    __lcstring &append_growing(const char *s, unsigned k);
    void free_heap_block();
    // A block for a text of n bytes (2 * n + 32 of them); the current one
    // is left to the caller.
    char *new_block(uint64_t n, uint32_t &capacity);
};

// Thrown when growth would pass the limit of an lcstring_growth_limit.
struct lcstring_limit_exceeded {
};

// While one is alive, all strings of the thread that made it may take at
// most the given number of heap bytes for their buffers and the chunks of
// their arenas; growth past it throws lcstring_limit_exceeded.  Each
// thread has its own limit.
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
    // Past its inline bytes the text grows into blocks of the arena.
    explicit __lcstring_var(text_arena &a) : __lcstring(inline_text, N) { arena = &a; }
    __lcstring_var(text_arena &a, const char *s) : __lcstring(inline_text, N)
    {
        arena = &a;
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

// A string whose blocks come from a text arena; one rebound has none until
// it is written.  Strings of one arena may trade or share their texts
// without a copy.  An arena string kept from one call to the next must be
// rebound() before its next use, as reset() took its block back.
class arena_text : public __lcstring {
    static const unsigned first_block = 48;
    char empty_text[1];

    void take_first(text_arena &a)
    {
        arena = &a;
        text = a.take(first_block);
        text[0] = '\0';
        capacity = first_block;
    }

public:
    explicit arena_text(text_arena &a) : __lcstring(empty_text, 1) { take_first(a); }
    arena_text(text_arena &a, const char *s) : __lcstring(empty_text, 1)
    {
        take_first(a);
        assign_whole(s, (unsigned)std::strlen(s));
    }
    arena_text(text_arena &a, const __lcstring &s) : __lcstring(empty_text, 1)
    {
        take_first(a);
        assign_whole(s.text, s.length);
    }
    arena_text(const arena_text &) = delete;
    arena_text &operator=(const __lcstring &t)
    {
        __lcstring::operator=(t);
        return *this;
    }
    arena_text &operator=(const arena_text &t)
    {
        __lcstring::operator=(t);
        return *this;
    }
    arena_text &operator=(const char *s)
    {
        __lcstring::operator=(s);
        return *this;
    }
    // Empty, its block forgotten.
    void rebind()
    {
        text = empty_text;
        text[0] = '\0';
        length = 0;
        capacity = 1;
        shared = false;
    }
    // The text of t, which is kept as it is: both read one block from now
    // on, and whichever is written first moves to a block of its own.
    void share(const arena_text &t)
    {
        if (t.length == 0) {
            clear();
            return;
        }
        if (&t == this)
            return;
        drop_block();
        arena_text &source = const_cast<arena_text &>(t);
        source.shared = true;
        source.capacity = source.length + 1;
        text = source.text;
        length = source.length;
        capacity = source.capacity;
        heap_owned = false;
        shared = true;
    }
    // Trades texts with t, a string of the same arena.
    void swap(arena_text &t)
    {
        if (text == empty_text || t.text == t.empty_text) {
            // An empty text is the object's own byte: t takes a copy.
            arena_text &full = text == empty_text ? t : *this, &empty = text == empty_text ? *this : t;
            if (full.text == full.empty_text)
                return;
            empty.text = full.text;
            empty.length = full.length;
            empty.capacity = full.capacity;
            empty.shared = full.shared;
            full.rebind();
            return;
        }
        std::swap(text, t.text);
        std::swap(length, t.length);
        std::swap(capacity, t.capacity);
        std::swap(shared, t.shared);
    }
};

#endif
