// Growable string: every replacement buffer for a new length n holds
// 2 * n + 32 bytes, from the heap or from the string's arena, and an
// inline buffer is abandoned, never freed.  The arena's chunks come from
// the heap, counted like the strings' own blocks.
#include "lcstring.h"

#include <new>

namespace {

// No text may grow past this; it keeps 2 * n + 32 inside 32 bits.
const uint64_t max_length = 0x3fffffffu;

// Heap bytes the strings of this thread may still take (see
// lcstring_growth_limit), and the bytes of their blocks alive now.
thread_local uint64_t growth_left = UINT64_MAX;
thread_local uint64_t heap_held = 0;

// A heap block of n bytes, counted as held; a failed one throws
// std::bad_alloc.
char *held_block(uint64_t bytes)
{
    char *p = static_cast<char *>(::operator new(bytes));
    heap_held += bytes;
    return p;
}

// The same, counted against the limit too.
char *heap_block(uint64_t bytes)
{
    if (bytes > growth_left)
        throw lcstring_limit_exceeded();
    char *p = held_block(bytes);
    growth_left -= bytes;
    return p;
}

void free_heap_block(void *p, uint64_t bytes)
{
    heap_held -= bytes;
    ::operator delete(p);
}

unsigned checked_sum(uint32_t a, uint64_t b)
{
    uint64_t m = (uint64_t)a + b;
    if (m > max_length)
        throw std::bad_alloc();
    return (unsigned)m;
}

} // namespace

lcstring_growth_limit::lcstring_growth_limit(uint64_t bytes) : saved(growth_left)
{
    growth_left = bytes < saved ? bytes : saved;
}

lcstring_growth_limit::~lcstring_growth_limit() { growth_left = saved; }

uint64_t lcstring_heap_held() { return heap_held; }

text_arena::~text_arena()
{
    for (chunk *c = first; c;) {
        chunk *next = c->next;
        free_heap_block(c, sizeof(chunk) + c->size);
        c = next;
    }
}

void text_arena::next_chunk(uint32_t n)
{
    // The chunk after the current one serves if it is large enough; one
    // too small is freed, and a new one doubles what the arena holds.
    chunk *c = current ? current->next : first;
    if (c && c->size < n) {
        if (current)
            current->next = c->next;
        else
            first = c->next;
        chunk_bytes -= c->size;
        free_heap_block(c, sizeof(chunk) + c->size);
        c = nullptr;
    }
    if (!c) {
        uint64_t size = chunk_bytes > first_chunk ? chunk_bytes : first_chunk;
        if (size < n)
            size = n;
        c = static_cast<chunk *>((void *)heap_block(sizeof(chunk) + size));
        c->size = size;
        if (current) {
            c->next = current->next;
            current->next = c;
        } else {
            c->next = first;
            first = c;
        }
        chunk_bytes += size;
    }
    current = c;
    top = c->data();
    end = top + c->size;
}

void text_arena::reset()
{
    if (first && chunk_bytes > keep_bytes) {
        for (chunk *c = first->next; c;) {
            chunk *next = c->next;
            chunk_bytes -= c->size;
            free_heap_block(c, sizeof(chunk) + c->size);
            c = next;
        }
        first->next = nullptr;
    }
    current = first;
    top = first ? first->data() : nullptr;
    end = first ? top + first->size : nullptr;
    uint64_t kept = 0;
    for (chunk *c = first; c; c = c->next)
        kept += sizeof(chunk) + c->size;
    growth_left -= kept < growth_left ? kept : growth_left;
}

char *__lcstring::new_block(uint64_t n, uint32_t &cap)
{
    if (n > max_length)
        throw std::bad_alloc();
    uint64_t bytes = 2 * n + 32;
    char *p = arena ? arena->take((uint32_t)bytes) : heap_block(bytes);
    cap = (uint32_t)bytes;
    return p;
}

void __lcstring::free_heap_block() { ::free_heap_block(text, capacity); }

void __lcstring::unshare(unsigned n)
{
    uint32_t cap;
    char *p = new_block(n, cap);
    std::memcpy(p, text, n);
    p[n] = '\0';
    text = p;
    length = n;
    capacity = cap;
    shared = false;
}

void __lcstring::init_from(const char *s, unsigned len)
{
    if (len >= capacity)
        allocate(len);
    length = len;
    std::memcpy(text, s, len);
    text[len] = '\0';
}

// An arena string's block grows where it is when it can: the copies below
// are then not needed.
void __lcstring::allocate(unsigned n)
{
    uint32_t cap;
    text = new_block(n, cap);
    capacity = cap;
    length = n;
    heap_owned = !arena;
}

void __lcstring::reallocate(unsigned n)
{
    if (arena && !shared && n <= max_length && arena->extend(text, capacity, 2 * n + 32)) {
        capacity = 2 * n + 32;
        return;
    }
    uint32_t cap;
    char *p = new_block(n, cap);
    drop_block();
    heap_owned = !arena;
    shared = false;
    text = p;
    capacity = cap;
}

void __lcstring::extendcopy(unsigned keep, unsigned n)
{
    if (arena && !shared && n <= max_length && arena->extend(text, capacity, 2 * n + 32)) {
        capacity = 2 * n + 32;
        return;
    }
    uint32_t cap;
    char *p = new_block(n, cap);
    std::memcpy(p, text, keep);
    drop_block();
    heap_owned = !arena;
    shared = false;
    text = p;
    capacity = cap;
}

void __lcstring::extendshift(unsigned keep, unsigned n, unsigned shift)
{
    if (arena && !shared && n <= max_length && arena->extend(text, capacity, 2 * n + 32)) {
        capacity = 2 * n + 32;
        std::memmove(text + shift, text, keep + 1);
        return;
    }
    uint32_t cap;
    char *p = new_block(n, cap);
    std::memcpy(p + shift, text, keep + 1);
    drop_block();
    heap_owned = !arena;
    shared = false;
    text = p;
    capacity = cap;
}

__lcstring &__lcstring::assign(const char *s, unsigned pos, unsigned count)
{
    unsigned l = (unsigned)std::strlen(s);
    if (pos >= l) {
        clear();
        return *this;
    }
    unsigned k = count < l - pos ? count : l - pos;
    if (k >= capacity || shared)
        reallocate(k);
    // The source may live in this very buffer; memmove copes with that.
    std::memmove(text, s + pos, k);
    text[k] = '\0';
    length = k;
    return *this;
}

__lcstring &__lcstring::assign(const __lcstring &s, unsigned pos, unsigned count)
{
    if (&s == this) {
        __lcstring_var<2> copy(s);
        return assign(copy.text, pos, count);
    }
    return assign(s.text, pos, count);
}

__lcstring &__lcstring::append(const char *s, unsigned pos, unsigned count)
{
    unsigned l = (unsigned)std::strlen(s);
    if (pos >= l)
        return *this;
    unsigned k = count < l - pos ? count : l - pos;
    return append_bytes(s + pos, k);
}

__lcstring &__lcstring::append(const __lcstring &s, unsigned pos, unsigned count)
{
    if (pos >= s.length)
        return *this;
    unsigned k = count < s.length - pos ? count : s.length - pos;
    return append_bytes(s.text + pos, k);
}

__lcstring &__lcstring::append_growing(const char *s, unsigned k)
{
    unsigned m = checked_sum(length, k);
    // s may point into our own buffer, which extendcopy frees.
    if (s >= text && s < text + capacity) {
        __lcstring_var<2> copy;
        copy.append_bytes(s, k);
        return append_bytes(copy.text, k);
    }
    extendcopy(length, m);
    std::memcpy(text + length, s, k);
    text[m] = '\0';
    length = m;
    return *this;
}

__lcstring &__lcstring::prepend_bytes(const char *s, unsigned k)
{
    if (s >= text && s < text + capacity) {
        __lcstring_var<2> copy;
        copy.append_bytes(s, k);
        return prepend_bytes(copy.text, k);
    }
    unsigned m = checked_sum(length, k);
    if (m < capacity)
        std::memmove(text + k, text, length + 1);
    else
        extendshift(length, m, k);
    std::memcpy(text, s, k);
    length = m;
    return *this;
}

__lcstring &__lcstring::operator=(const __lcstring &t)
{
    if (&t != this)
        assign_whole(t.text, t.length);
    return *this;
}

__lcstring &__lcstring::operator=(const char *s)
{
    if (s >= text && s < text + capacity) {
        __lcstring_var<2> copy(s);
        return assign_whole(copy.text, copy.length);
    }
    return assign_whole(s, (unsigned)std::strlen(s));
}


const char *__lcstring::db_pretty_print(const __lcstring *s, int, const char *)
{
    return s->text;
}
