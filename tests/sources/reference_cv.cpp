/*
 * Instantiates function templates with explicit reference or pointer arguments for K.
 */
#include <string_view>
template<class K> void f(const K&) {}
template<class K> void g(const K&&) {}
template<class K> void h(const K) {}
template<class K> void v(volatile K*) {}
template<class K> void p(const K*) {}
template<class K> void m(const K&) {}
template<class K, class U> void tw(const K&, U) {}
void use() {
  std::string_view s; int i = 0;
  f<std::string_view&&>(s);
  f<int&>(i);
  // The const on int& vanishes and & with && collapses to int&, so the lvalue i binds.
  g<int&>(i);
  g<int&&>(1);
  h<int&>(i);
  p<int*>(nullptr);
  tw<int&&, int>(i, 2);
}
