// One bounded table of a class-based demangler: at most Limit entries,
// made on demand and reused within the call.  The first K entries live in
// the table object itself (each built in its place when first wanted), the
// rest on the heap behind a block of pointers that grows with them;
// the table destroys what it built.  Typical symbols never leave the
// inline part, so they cost no allocation.
#ifndef TARVIX_DEM_TABLE_H
#define TARVIX_DEM_TABLE_H

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <class T, unsigned K, unsigned Limit>
class dem_table {
    static_assert(K >= 1 && K <= Limit, "the inline part is a prefix of the table");

public:
    dem_table() = default;
    dem_table(const dem_table &) = delete;
    dem_table &operator=(const dem_table &) = delete;
    ~dem_table()
    {
        for (uint32_t i = allocated < K ? allocated : K; i-- > 0;)
            slot(i)->~T();
    }

    // Entries 0 up to used are live in this call; used <= allocated.
    uint32_t used = 0;

    // An entry made earlier in the call and free again, now counted as
    // used; the caller resets it.  nullptr when every entry made is in use.
    T *next_spare() { return used < allocated ? (*this)[used++] : nullptr; }

    // True once Limit entries exist: no further one may be made.
    bool full() const { return allocated == Limit; }

    // Makes the next entry (the table must not be full), counted as used.
    template <class... A>
    T *emplace(A &&...args)
    {
        T *t;
        if (allocated < K) {
            t = new (inline_slots[allocated]) T(std::forward<A>(args)...);
        } else {
            std::unique_ptr<T> entry(new T(std::forward<A>(args)...));
            t = entry.get();
            spill.push_back(std::move(entry));
        }
        ++allocated;
        ++used;
        return t;
    }

    T *operator[](uint32_t i) { return i < K ? slot(i) : spill[i - K].get(); }

    // Heap bytes of the entries made past the inline part and of the
    // pointers to them (their own strings' blocks aside).
    uint64_t spilled_bytes() const
    {
        return uint64_t(spill.size()) * sizeof(T) + uint64_t(spill.capacity()) * sizeof(spill[0]);
    }

private:
    T *slot(uint32_t i) { return std::launder(reinterpret_cast<T *>(inline_slots[i])); }

    uint32_t allocated = 0; // entries that exist; the first K are inline
    alignas(T) unsigned char inline_slots[K][sizeof(T)];
    std::vector<std::unique_ptr<T>> spill; // entries K up to allocated
};

#endif
