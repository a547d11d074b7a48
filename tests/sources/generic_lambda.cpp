struct A {};
template<class F> void call(F f) { f(A(), 2L); }

// 1. plain generic lambda at namespace scope, in an inline variable
inline auto g1 = [](auto x, const auto& y) { return sizeof(x) + sizeof(y); };
// 2. forwarding and packs
inline auto g2 = [](auto&&... xs) { return sizeof...(xs); };
// 3. generic lambda inside a generic lambda
inline auto g3 = [](auto x) { return [](auto y) { return sizeof(y); }(x); };

// 4. enclosing T: the lambda's auto (T_) is the same spelling
template<class T> void byValue(T) { call([](auto a, auto b) {}); }
// 5. enclosing T&&: the lambda's auto&& (OT_)
template<class T> void byFwd(T&&) { call([](auto&& a, auto&& b) {}); }
// 6. enclosing const T*: the lambda's const auto& (K T_ reused)
template<class T> void byCptr(const T*) { call([](const auto& a, const auto& b) {}); }

// 7. explicit template-parameter lists (C++20)
inline auto t1 = []<class T>(T x) { return x; };
inline auto t2 = []<int N>() { return N; };
inline auto t3 = []<class... Ts>(Ts... xs) { return sizeof...(Ts); };
template<class> struct Box {};
inline auto t4 = []<template<class> class TT>(TT<int>) { return 0; };

void use() {
  g1(1, 'c');
  g2(1, 2.0);
  g3(1u);
  byValue(1);
  byFwd(1);
  int i = 0;
  byCptr(&i);
  t1(1);
  t2.operator()<5>();
  t3(1, 'x');
  t4(Box<int>());
}
