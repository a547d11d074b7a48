// The arena of the nodes, the stacks of node pointers, and the writer.
#include "itanium_private.h"

#include <cstdlib>
#include <new>

namespace itanium {

arena::~arena()
{
    while (first) {
        chunk *next = first->next;
        std::free(first);
        first = next;
    }
}

// A chunk of at least bytes after its header, after the one in use: a kept
// one when it is large enough, else a new one (max_arena_chunk).
arena::chunk *arena::grow(size_t bytes)
{
    chunk **link = current ? &current->next : &first;
    while (*link && (*link)->size < bytes)
        link = &(*link)->next;
    chunk **after = current ? &current->next : &first;
    if (*link) {
        // Reuse it: it moves to just after the current one.
        chunk *c = *link;
        *link = c->next;
        c->next = *after;
        *after = c;
        return c;
    }
    size_t want = 2 * held_bytes < max_arena_chunk ? 2 * held_bytes : max_arena_chunk;
    if (want < arena_chunk)
        want = arena_chunk;
    if (want < bytes)
        want = bytes;
    chunk *c = static_cast<chunk *>(std::malloc(sizeof(chunk) + want));
    if (!c)
        throw std::bad_alloc();
    c->size = want;
    c->next = *after;
    *after = c;
    held_bytes += want;
    return c;
}

// The chunk in use is full: the next one.
void *arena::take_new(size_t bytes)
{
    if (fixed) {
        exhausted = true;
        return nullptr;
    }
    grew = true;
    use(grow(bytes));
    void *p = next;
    next += bytes;
    return p;
}

void arena::reset()
{
    // The common case: one chunk, kept.
    if (first && !first->next && first->size <= max_kept_arena) {
        use(first);
        return;
    }
    // The chunks in order; those past the kept bytes go.
    size_t kept = 0;
    chunk **link = &first;
    while (*link) {
        if (kept + (*link)->size <= max_kept_arena) {
            kept += (*link)->size;
            link = &(*link)->next;
        } else {
            chunk *c = *link;
            *link = c->next;
            std::free(c);
        }
    }
    held_bytes = kept;
    // The next call starts in the first chunk kept.
    if (first) {
        use(first);
    } else {
        current = nullptr;
        next = limit = nullptr;
    }
}

// The bytes past the buffer's end, or past the text bound.
void text_writer::put_rest(const char *s, size_t n)
{
    if (n == 0)
        return;
    if (n > max_text - count) {
        over = true;
        return;
    }
    // The bytes that fit before the NUL's place, then only the count.
    if (count + 1 < size) {
        const size_t room = size - 1 - count;
        std::memcpy(buf + count, s, n < room ? n : room);
    }
    count += n;
    last_byte = s[n - 1];
}

} // namespace itanium
