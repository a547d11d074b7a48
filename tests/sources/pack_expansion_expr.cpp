/*
 * Expands parameter packs inside trailing return types, making the expressions part of each
 * signature.
 */
#include <utility>
template<class T> int ad(T&&) { return 0; }
template<class... A> int mk(A...) { return 0; }
template<class... T> auto fv(T&&... v) -> decltype(mk(ad(std::forward<T>(v))...)) { return 0; }
void use() { fv(1, 'c'); }
template<class... T> auto fe(T&&... v) -> decltype(mk(ad(std::forward<T>(v))...)) { return 0; }
struct Br { Br(int, char) {} Br() {} };
template<class... T> auto fb(T... v) -> decltype(Br{v...}) { return Br{v...}; }
// Empty packs leave mk() and Br{}, hence the default constructor.
void use2() { fe(); fb(1, 'c'); fb(); }
