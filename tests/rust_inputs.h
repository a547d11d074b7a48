// Pieces of generated Rust v0 symbols, shared by the Rust tests and the
// Rust benchmark.
#ifndef TARVIX_RUST_INPUTS_H
#define TARVIX_RUST_INPUTS_H

#include <cstddef>
#include <string>

// A back-reference to position n of the symbol after its "_R": "B_" for
// 0, else n - 1 in base 62 and "_".
inline std::string backref(size_t n)
{
    std::string digits;
    if (n > 0)
        for (size_t v = n - 1;; v /= 62) {
            digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 62]);
            if (v < 62)
                break;
        }
    return "B" + digits + "_";
}

#endif
