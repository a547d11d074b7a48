// Passes a closure to itself, and a function template's address as a template argument.
template<unsigned (*H)(const int&)> struct R {};
template<class T> unsigned h(const T&) { return 0; }
struct W { static void f(R<&h<int>>) {} };
void use() {
  auto l = [](int, auto&& self) {};
  l(1, l);
  W::f(R<&h<int>>());
}
