// Small helpers shared by the unit tests.
#ifndef TARVIX_TEST_SUPPORT_H
#define TARVIX_TEST_SUPPORT_H

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

// Runs fn on a new thread whose stack is stack_bytes long and waits for it.
// Returns false when the thread could not be created.
inline bool run_with_stack(size_t stack_bytes, const std::function<void()> &fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t t;
    auto body = [](void *p) -> void * {
        (*static_cast<const std::function<void()> *>(p))();
        return nullptr;
    };
    bool ok = pthread_create(&t, &attr, body, const_cast<std::function<void()> *>(&fn)) == 0;
    pthread_attr_destroy(&attr);
    if (ok)
        pthread_join(t, nullptr);
    return ok;
}

// s written n times over.
inline std::string repeat(const std::string &s, size_t n)
{
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

// The text and status of one call, with a buffer of the given size.
struct demangled {
    int status;
    std::string text;
};

demangled demangle_text(const std::string &symbol, bool noret = false, size_t size = 1 << 16);

#endif
