#pragma once
// Which sanitizer runtime this build runs under, as compile-time constants, for
// the few places that change what they do under one: pools that hand memory
// back to the heap so AddressSanitizer sees use after free, and handlers that
// leave fault reports to the runtime. GCC names them by macros, clang by
// __has_feature; both are read here once.
//
// Any thread.

#if defined(__has_feature)
#define TOVRIN_HAS_FEATURE(x) __has_feature(x)
#else
#define TOVRIN_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || TOVRIN_HAS_FEATURE(address_sanitizer)
#define TOVRIN_ADDRESS_SANITIZER 1
#else
#define TOVRIN_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__) || TOVRIN_HAS_FEATURE(thread_sanitizer)
#define TOVRIN_THREAD_SANITIZER 1
#else
#define TOVRIN_THREAD_SANITIZER 0
#endif

#if TOVRIN_HAS_FEATURE(memory_sanitizer)
#define TOVRIN_MEMORY_SANITIZER 1
#else
#define TOVRIN_MEMORY_SANITIZER 0
#endif

#undef TOVRIN_HAS_FEATURE

// True under AddressSanitizer: memory a pool would keep goes back to the heap.
constexpr bool kAddressSanitizer = TOVRIN_ADDRESS_SANITIZER != 0;
// True under any sanitizer whose runtime installs its own fault handlers.
constexpr bool kSanitizerReportsFaults =
    TOVRIN_ADDRESS_SANITIZER != 0 || TOVRIN_THREAD_SANITIZER != 0 || TOVRIN_MEMORY_SANITIZER != 0;
