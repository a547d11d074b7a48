// The process-wide lock: a statically initialised mutex and its two calls.
#ifndef TARVIX_DEM_MUTEX_H
#define TARVIX_DEM_MUTEX_H

#include <pthread.h>

typedef pthread_mutex_t mutex_t;
#define DEFAULTMUTEX PTHREAD_MUTEX_INITIALIZER

inline int mutex_lock(mutex_t *m) { return pthread_mutex_lock(m); }
inline int mutex_unlock(mutex_t *m) { return pthread_mutex_unlock(m); }

// Holds a mutex for the life of a scope, so every way out unlocks it.
class mutex_hold {
    mutex_t *m;

public:
    explicit mutex_hold(mutex_t *mx) : m(mx) { mutex_lock(m); }
    ~mutex_hold() { mutex_unlock(m); }
    mutex_hold(const mutex_hold &) = delete;
    mutex_hold &operator=(const mutex_hold &) = delete;
};

#endif
