// Lambdas in default arguments, two each for da, tri and f; use() passes no arguments, so all are
// evaluated.
struct L { template<class F> static int run(F) { return 0; } };
struct Q { static void da(int x = L::run([] {}), int y = L::run([] {})) {} };
struct T { static void tri(int a = L::run([] { return 1; }), int b = 0, int c = L::run([] { return 2; })) {} };
struct S { void f(int a = []{ return 1; }(), int b = [] { return 2; }()) {} };
void use() { Q::da(); T::tri(); S().f(); }
