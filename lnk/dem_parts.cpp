// The marks of a call's parts, and the result of tarvix_parse that is
// made of them: one block holding the header, the spans and the text.
#include "dem_parts.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Of two parts of the same bytes, the one that holds the other: lists
// hold their elements, and elements the names they are.
constexpr uint8_t holding_rank[part_kinds] = {
    3, // name
    3, // scope
    1, // template arguments
    2, // a template argument
    1, // parameters
    2, // a parameter
    2, // return type
    1, // qualifiers
    2, // a qualifier
    1, // special words
    0, // entity
};

// Text order: of two parts that begin together the longer first, and of
// two of the same bytes the one that holds the other (neither dropped).
bool before(const part_mark &a, const part_mark &b)
{
    if (a.start != b.start)
        return a.start < b.start;
    if (a.end != b.end)
        return a.end > b.end;
    return holding_rank[a.part] < holding_rank[b.part];
}

} // namespace

parts_recorder::~parts_recorder() { std::free(data); }

bool parts_recorder::grow()
{
    if (cap >= max_part_marks) {
        too_many = true;
        return false;
    }
    const size_t n = cap ? cap * 2 : 64;
    void *p = std::realloc(data, n * sizeof(part_mark));
    if (!p)
        throw std::bad_alloc();
    data = static_cast<part_mark *>(p);
    cap = n;
    return true;
}

void parts_recorder::sort()
{
    // The dropped marks go first; then each mark moves back past those it
    // goes before.  The marks out of place are the few a printer makes
    // after the parts inside them (vorn1's outermost name, after its
    // parameters), so that this is linear in the marks, and it takes no
    // heap.
    size_t kept = 0;
    for (size_t i = 0; i < used; ++i)
        if (data[i].part != part_dropped)
            data[kept++] = data[i];
    used = kept;
    for (size_t i = 1; i < used; ++i) {
        const part_mark m = data[i];
        size_t j = i;
        for (; j > 0 && before(m, data[j - 1]); --j)
            data[j] = data[j - 1];
        data[j] = m;
    }
}

void parts_recorder::trim(size_t keep_bytes)
{
    if (held() <= keep_bytes)
        return;
    std::free(data);
    data = nullptr;
    cap = 0;
    used = 0;
}

struct tarvix_parts {
    tarvix_scheme scheme;
    tarvix_kind kind;
    tarvix_special special;
    bool ctor_dtor;
    bool allocated; // made with malloc, freed by tarvix_parts_free
    const char *text;
    size_t length;
    const tarvix_part_span *spans; // the public list: every part of some bytes
    size_t span_count;
    const tarvix_part_span *own;   // the entity's own parts, by kind
    size_t own_first[part_kinds];
    size_t own_count[part_kinds];
};

namespace {

// The header's alignment, which the caller's memory need not have.
constexpr size_t parts_align = alignof(tarvix_parts);

bool listed(const part_mark &m) { return m.part != part_dropped && m.end > m.start; }
bool kept_own(const part_mark &m) { return m.part != part_dropped && m.own; }

tarvix_part_span span_of(const part_mark &m) { return {(tarvix_part)m.part, m.own, m.start, m.end}; }

static_assert(sizeof(part_mark) == sizeof(tarvix_part_span) &&
                  offsetof(part_mark, part) == offsetof(tarvix_part_span, part) &&
                  offsetof(part_mark, own) == offsetof(tarvix_part_span, own) &&
                  offsetof(part_mark, start) == offsetof(tarvix_part_span, start) &&
                  offsetof(part_mark, end) == offsetof(tarvix_part_span, end) &&
                  sizeof(tarvix_part) == sizeof(uint32_t),
              "a mark is laid out as a span");

} // namespace

tarvix_status dem_place_parts(parts_recorder &marks, const char *text, size_t length, tarvix_scheme scheme,
                              void *memory, size_t size, size_t &needed, tarvix_parts *&result)
{
    // One pass: each part within the text and without a blank the
    // spacing rule put in front of it, and the parts counted.
    bool ordered = true;
    const part_mark *last = nullptr; // the last mark kept
    size_t public_count = 0, own_count = 0;
    size_t own_of[part_kinds] = {};
    part_mark *const first = marks.begin(), *const stop = first + marks.size();
    for (part_mark *m = first; m != stop; ++m) {
        if (m->part == part_dropped)
            continue;
        // A text a printer built whole may end at a NUL it holds (vorn1's
        // quoted strings): its parts end there too.
        if (m->end > length) {
            m->end = length;
            m->start = m->start < length ? m->start : length;
        }
        while (m->start < m->end && text[m->start] == ' ')
            ++m->start;
        ordered = ordered && (!last || !before(*m, *last));
        last = m;
        public_count += m->end > m->start;
        own_of[m->part] += m->own;
    }
    // Where each kind's own parts go, in text order.
    size_t next[part_kinds];
    for (size_t part = 0; part < part_kinds; ++part) {
        next[part] = own_count;
        own_count += own_of[part];
    }
    // Printers that put a name together from texts made before mark their
    // parts out of order.
    if (!ordered)
        marks.sort();
    // Every mark kept and none empty: the marks are the list as they
    // stand.
    const bool as_marked = public_count == marks.size();
    // One span more than the listed ones unless the marks are copied
    // whole: each mark is written to the list's next place, which only a
    // listed one keeps.
    needed = parts_align - 1 + sizeof(tarvix_parts) +
             (public_count + !as_marked + own_count) * sizeof(tarvix_part_span) + length + 1;
    char *block;
    if (memory) {
        if (size < needed)
            return TARVIX_BUFFER_TOO_SMALL;
        block = static_cast<char *>(memory);
    } else {
        block = static_cast<char *>(std::malloc(needed));
        if (!block)
            return TARVIX_INTERNAL_ERROR;
    }
    const size_t skip = (parts_align - (reinterpret_cast<uintptr_t>(block) % parts_align)) % parts_align;
    // Every field is set below.
    tarvix_parts *p = new (block + skip) tarvix_parts;
    tarvix_part_span *spans = reinterpret_cast<tarvix_part_span *>(p + 1);
    tarvix_part_span *own = spans + public_count + !as_marked;
    char *copy = reinterpret_cast<char *>(own + own_count);
    p->scheme = scheme;
    p->kind = marks.kind;
    p->special = marks.kind == TARVIX_KIND_SPECIAL ? marks.special : TARVIX_SPECIAL_NONE;
    p->ctor_dtor = marks.ctor_dtor;
    p->allocated = memory == nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    p->text = copy;
    p->length = length;
    p->spans = spans;
    p->own = own;
    std::memcpy(p->own_first, next, sizeof next);
    std::memcpy(p->own_count, own_of, sizeof own_of);
    const part_mark *const begin = marks.begin(), *const end = begin + marks.size();
    if (as_marked) {
        if (public_count)
            std::memcpy(static_cast<void *>(spans), begin, public_count * sizeof(tarvix_part_span));
        p->span_count = public_count;
        for (const part_mark *m = begin; m != end; ++m)
            if (m->own)
                own[next[m->part]++] = span_of(*m);
    } else {
        size_t k = 0;
        for (const part_mark *m = begin; m != end; ++m) {
            spans[k] = span_of(*m);
            k += listed(*m);
            if (kept_own(*m))
                own[next[m->part]++] = span_of(*m);
        }
        p->span_count = k;
    }
    result = p;
    return TARVIX_DEMANGLED;
}

#define TARVIX_EXPORT __attribute__((visibility("default")))

extern "C" TARVIX_EXPORT void tarvix_parts_free(tarvix_parts *parts)
{
    if (parts && parts->allocated)
        std::free(parts);
}

extern "C" TARVIX_EXPORT tarvix_span tarvix_parts_text(const tarvix_parts *parts)
{
    return {parts->text, parts->length};
}

extern "C" TARVIX_EXPORT tarvix_scheme tarvix_parts_scheme(const tarvix_parts *parts) { return parts->scheme; }

extern "C" TARVIX_EXPORT tarvix_kind tarvix_parts_kind(const tarvix_parts *parts) { return parts->kind; }

extern "C" TARVIX_EXPORT tarvix_special tarvix_parts_special(const tarvix_parts *parts) { return parts->special; }

extern "C" TARVIX_EXPORT int tarvix_parts_is_ctor_dtor(const tarvix_parts *parts) { return parts->ctor_dtor; }

extern "C" TARVIX_EXPORT size_t tarvix_parts_count(const tarvix_parts *parts, tarvix_part part)
{
    return (unsigned)part < part_kinds ? parts->own_count[part] : 0;
}

extern "C" TARVIX_EXPORT tarvix_span tarvix_parts_get(const tarvix_parts *parts, tarvix_part part, size_t index)
{
    if ((unsigned)part >= part_kinds || index >= parts->own_count[part])
        return {nullptr, 0};
    const tarvix_part_span &s = parts->own[parts->own_first[part] + index];
    return {parts->text + s.start, s.end - s.start};
}

extern "C" TARVIX_EXPORT const tarvix_part_span *tarvix_parts_spans(const tarvix_parts *parts, size_t *count)
{
    if (count)
        *count = parts->span_count;
    return parts->spans;
}
