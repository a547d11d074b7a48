/*
 * Generic and plain lambdas inside templates, instantiated with concrete types. useOrc starts a
 * chain: callSPSWrapperAsync hands a generic lambda to callAsync, which calls it with a closure of
 * its own, and the lambda moves that closure on to callWrapperAsync. The lld part and write call
 * generic lambdas directly.
 */
#include <utility>
namespace orc {
struct Buf {};
struct Handler { template<class F> Handler(F&&) {} };
struct EPC {
  struct RunAsTask {
    template<class FnT> Handler operator()(FnT&& Fn) { return Handler(0); }
  };
  template<class RunPolicyT, class FnT>
  void callWrapperAsync(RunPolicyT&& Runner, FnT&& OnComplete) { Runner(std::move(OnComplete)); }
  template<class Sig, class RunPolicyT, class SendResultT, class... ArgTs>
  void callSPSWrapperAsync(RunPolicyT&& Runner, int Addr, SendResultT&& SendResult, const ArgTs&... Args);
};
template<class Sig> struct WrapperFunction {
  template<class AsyncCallerFn, class SendDeserializedResultFn, class... ArgTs>
  static void callAsync(AsyncCallerFn&& Caller, SendDeserializedResultFn&& SDR, const ArgTs&... Args) {
    auto SendSerializedResult = [](Buf R) {};
    Caller(std::move(SendSerializedResult), "", 0ul);
  }
};
template<class Sig, class RunPolicyT, class SendResultT, class... ArgTs>
void EPC::callSPSWrapperAsync(RunPolicyT&& Runner, int Addr, SendResultT&& SendResult, const ArgTs&... Args) {
  // The lambda's SendResult hides the outer one: its auto&& is deduced from the closure callAsync
  // moves in, while the outer SendResult is forwarded as SDR.
  WrapperFunction<Sig>::callAsync(
      [this](auto&& SendResult, const char* ArgData, unsigned long ArgSize) mutable {
        this->callWrapperAsync(RunAsTask(), std::move(SendResult));
      },
      std::forward<SendResultT>(SendResult), Args...);
}
}  // namespace orc
void useOrc(orc::EPC& e) { e.callSPSWrapperAsync<void(int)>(orc::EPC::RunAsTask(), 1, [](int, int) {}, 5, 6L); }

namespace lld {
struct Symbol {};
template<class K> struct Map {};
// An int and a long, so the two auto parameters of the comparator are deduced as different types.
template<class F> void sortWith(F f) { f(1, 2L); }
template<class Sym> void sortBindings(const Map<const Sym*>& m) {
  sortWith([](const auto& a, const auto& b) { return sizeof(a) < sizeof(b); });
}
template void sortBindings<Symbol>(const Map<const Symbol*>&);
}  // namespace lld

struct Entry {};
template<class T> void write(T&) {
  auto each = [](const auto& e, unsigned long n) {};
  each(Entry(), 1ul);
}
template void write<int>(int&);
