struct R {
  template<class G> void byval(G) {}
  template<class G> void byref(G&) {}
  template<class G> void byptr(G*) {}
  template<class G> void bycref(const G&) {}
  template<class G> void byfwd(G&&) {}
  template<class G> G* retptr(G&) { return nullptr; }
};

// enclosing signature (F&&): candidates T_ and OT_
template<class F> void fwdOuter(F&&) {
  R r;
  auto l = [](int) {};
  r.byval(l);
  r.byref(l);
  r.byptr(&l);
  r.bycref(l);
  r.byfwd(static_cast<decltype(l)&&>(l));   // G = closure, G&& = closure&&
  r.byfwd(l);                               // G = closure&, G&& = closure&
  r.retptr(l);
}

// enclosing signature (const F&): candidates T_, KT_ and RKT_
template<class F> void crefOuter(const F&) {
  R r;
  auto l = [](short) {};
  r.byval(l);
  r.byref(l);
  r.bycref(l);
}

// a constructor template taking C&, as std::once_flag::_Prepare_execution
struct Exec {
  template<class C> explicit Exec(C& c) { static void (*p)() = [] {}; (void)p; }
};
template<class F, class... A> void once(int& flag, F&& f, A&&... a) {
  auto callable = [&] { f(a...); };
  Exec e(callable);
}
void g(int) {}

void use() {
  fwdOuter([](char) {});
  crefOuter([](char) {});
  int flag = 0;
  once(flag, g, 1);
}
