/*
 * Nests one generic lambda inside another; the null range keeps the inner one from running, though
 * find_if still instantiates it.
 */
#include <algorithm>
struct D {};
template<class T> struct Set { bool has(const T*) const { return false; } };
struct Info {
  void clear(const Set<int>& s, const int* const* b, const int* const* e) {
    auto outer = [&](const auto& d) { return std::find_if(b, e, [&](auto* arg) { return s.has(arg); }); };
    outer(D{});
  }
};
void use() { Info i; Set<int> s; i.clear(s, nullptr, nullptr); }
