// The reading position in a NUL-terminated symbol.  The byte under it is
// always one of the symbol's, its NUL at most: every step forward stops at
// the NUL, and every look past the current byte goes through peek(), which
// yields 0 once any byte before the one asked for is the NUL.  There is
// no indexing and no pointer arithmetic, so a reader cannot look behind
// the NUL by mistake; at() gives the plain position, for marking where a
// text begins and for resuming there.
#ifndef TARVIX_DEM_CURSOR_H
#define TARVIX_DEM_CURSOR_H

// The byte k places after p, or 0 when a NUL comes before it.
inline char peek_at(const char *p, unsigned k)
{
    for (unsigned i = 0; i < k; ++i)
        if (!p[i])
            return '\0';
    return p[k];
}

// Whether the text at p begins with word; no byte of p behind a NUL is read.
inline bool begins_with(const char *p, const char *word)
{
    for (; *word; ++p, ++word)
        if (*p != *word)
            return false;
    return true;
}

class dem_cursor {
public:
    dem_cursor() = default;
    dem_cursor &operator=(const char *p)
    {
        at_ = p;
        return *this;
    }
    char operator*() const { return *at_; }
    char peek(unsigned k) const { return peek_at(at_, k); }
    bool looking_at(const char *word) const { return begins_with(at_, word); }
    // One byte on, unless the NUL is under the cursor.
    dem_cursor &operator++()
    {
        if (*at_)
            ++at_;
        return *this;
    }
    // n bytes on, or up to the NUL.
    dem_cursor &operator+=(unsigned n)
    {
        for (; n && *at_; --n)
            ++at_;
        return *this;
    }
    const char *at() const { return at_; }

private:
    const char *at_ = nullptr;
};

#endif
