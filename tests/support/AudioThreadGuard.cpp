// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AudioThreadGuard.h"

#include <atomic>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
}

namespace
{
thread_local int watching = 0;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t lockCount = 0;

inline void noteAllocation() noexcept
{
    if (watching > 0)
        ++allocationCount;
}
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer brings its own allocator and must see every allocation itself: a malloc of ours would hand
// it memory it never gave out. Its allocator calls a hook instead, on every form of malloc and new.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onSanitizerAllocation (const volatile void*, size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation, onSanitizerFree);
}
#else
// The C library's allocation functions, counted on the watched thread.
extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12 /* ENOMEM */;
}
}


// C++ allocations go through malloc above; these only make sure every form of new does.
void* operator new (std::size_t size)
{
    if (auto* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept
{
    free (p);
}

void operator delete[] (void* p) noexcept
{
    free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    free (p);
}
#endif

// The lock is passed on to the next pthread_mutex_lock after this executable: the C library's, or a
// sanitizer's interceptor, which then sees it as well.
extern "C"
{
// Resolved without a function-local static, whose guard could itself need a lock; any thread may be
// the first, so the pointer is atomic.
using LockFunction = int (*) (pthread_mutex_t*);
static std::atomic<LockFunction> nextMutexLock { nullptr };

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    auto next = nextMutexLock.load (std::memory_order_relaxed);
    if (next == nullptr)
    {
        next = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        nextMutexLock.store (next, std::memory_order_relaxed);
    }
    if (watching > 0)
        ++lockCount;
    return next (mutex);
}
}

namespace tolva::test
{
AudioThreadGuard::AudioThreadGuard() noexcept : allocationsAtStart (allocationCount), locksAtStart (lockCount)
{
    ++watching;
}

AudioThreadGuard::~AudioThreadGuard()
{
    --watching;
}

std::size_t AudioThreadGuard::allocations() const noexcept
{
    return allocationCount - allocationsAtStart;
}

std::size_t AudioThreadGuard::locks() const noexcept
{
    return lockCount - locksAtStart;
}
}
