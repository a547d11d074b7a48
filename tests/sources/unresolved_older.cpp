// Explicit instantiation with B turns the dependent X<A<T>::c> into X<1>.
template<class T> struct A { static const int c = 1; };
struct B {};
template<int N> struct X {};
template<class T> void g(X<A<T>::c>, A<T>, T, A<T>*) {}
template void g<B>(X<1>, A<B>, B, A<B>*);
