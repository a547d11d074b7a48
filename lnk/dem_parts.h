// The parts of a demangled name as its printer writes them: each scheme's
// printer opens a mark where a part begins and closes it where the part
// ends (the count of bytes written is the offset), so that tarvix_parse
// never reads the text again.  Marks are kept in the order they open,
// which is text order with outer parts before those inside them.
#ifndef TARVIX_DEM_PARTS_H
#define TARVIX_DEM_PARTS_H

#include "tarvix.h"

#include <cstddef>
#include <cstdint>

// The number of kinds of part (tarvix_part).
constexpr unsigned part_kinds = TARVIX_PART_ENTITY + 1;

// A mark no longer wanted (a name that turned out to be a scope's
// component), left out of the result.
constexpr uint8_t part_dropped = 0xff;

// Items that are no parts.
constexpr uint8_t part_none = 0xfe;

// The index open returns past the bound: closing or dropping it does
// nothing.
constexpr size_t no_mark = SIZE_MAX;

// The most marks one name may make: more than any real name has by far
// (a mark is at least one printed part, and the longest real names print
// a few thousand), and few enough that the marks of one call stay within
// 24 MiB.  A name that makes more is refused as too hard.
constexpr size_t max_part_marks = size_t(1) << 20;

// Laid out as tarvix_part_span, so that marks all kept in text order are
// the result's list as they stand.
struct part_mark {
    uint32_t part; // tarvix_part, or part_dropped
    int32_t own;   // 1: a part of the entity the symbol names itself
    size_t start;
    size_t end;
};

// The marks of one call, and what the printer found out about its entity;
// kept by a thread from call to call.
class parts_recorder {
public:
    parts_recorder() = default;
    ~parts_recorder();
    parts_recorder(const parts_recorder &) = delete;
    parts_recorder &operator=(const parts_recorder &) = delete;

    // A part that begins at start; its end is set by close.
    size_t open(tarvix_part part, size_t start, bool own = false)
    {
        if (used == cap && !grow())
            return no_mark;
        data[used] = {(uint32_t)part, own, start, start};
        return used++;
    }
    void close(size_t i, size_t end)
    {
        if (i != no_mark)
            data[i].end = end;
    }
    void drop(size_t i)
    {
        if (i != no_mark)
            data[i].part = part_dropped;
    }
    // The marks from i on are no part of the entity's own.
    void disown_from(size_t i)
    {
        for (; i < used; ++i)
            data[i].own = 0;
    }
    size_t size() const { return used; }
    part_mark *begin() { return data; }
    const part_mark &operator[](size_t i) const { return data[i]; }
    part_mark &operator[](size_t i) { return data[i]; }
    // Into text order, those that begin together in the order they
    // opened but for the longer first; the dropped ones left out.
    void sort();
    // More marks were wanted than max_part_marks.
    bool over() const { return too_many; }

    // Empty again, for a new call.
    void reset()
    {
        used = 0;
        too_many = false;
        kind = TARVIX_KIND_DATA;
        special = TARVIX_SPECIAL_NONE;
        ctor_dtor = false;
    }
    size_t held() const { return cap * sizeof(part_mark); }
    // After a large call: the capacity past keep_bytes goes.
    void trim(size_t keep_bytes);

    tarvix_kind kind = TARVIX_KIND_DATA;
    tarvix_special special = TARVIX_SPECIAL_NONE;
    bool ctor_dtor = false;

private:
    part_mark *data = nullptr;
    size_t used = 0;
    size_t cap = 0;
    bool too_many = false;
    bool grow();
};

// The result of tarvix_parse for text (length bytes) and its marks:
// into memory (size bytes, any alignment), or, when memory is null, a
// block made with malloc.  needed: the bytes it takes.
// TARVIX_BUFFER_TOO_SMALL when it does not fit, TARVIX_INTERNAL_ERROR when
// no block could be had.
tarvix_status dem_place_parts(parts_recorder &marks, const char *text, size_t length, tarvix_scheme scheme,
                              void *memory, size_t size, size_t &needed, tarvix_parts *&result);

#endif
