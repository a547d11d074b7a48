// Two lambdas in one template, their parameters spelled T& and auto&.
template<class F> void take(F) {}
template<class T> void encl(T& x) { take([](T& y) {}); take([](auto& y) {}); }
void u() { int i = 0; encl(i); }
