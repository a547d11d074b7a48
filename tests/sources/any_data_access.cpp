/*
 * Stores closures in std::function that capture a 64-byte array with a callable or a reference,
 * inside two templates.
 */
#include <functional>
struct Foo { void m(int) {} };
template<class F> void post(F&& f) { char big[64] = {}; std::function<void()> g = [f, big] { (void)big; }; g(); }
template<class T, class... A> void setObj(T& t, A... a) { char big[64] = {}; std::function<void()> g = [&t, big] { (void)big; }; g(); }
void use() { post(std::function<void()>([] {})); Foo foo; setObj(foo, "x", &Foo::m); }
