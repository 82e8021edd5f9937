// Marks the namespaces of the installed headers as the libraries' public interface. The
// libraries are compiled with hidden visibility, so in a shared build only what these
// namespaces declare leaves the library; everything else stays internal.
#pragma once

// Every installed header includes this one first, so under an older language mode the first
// error is this line, which names the requirement, before any header reaches what needs C++20.
#if defined(_MSVC_LANG) ? _MSVC_LANG < 202002L : __cplusplus < 202002L
#error "Pix32 needs a C++20 compiler: compile with -std=c++20 or later"
#endif

#ifndef PIX32_API
#if defined(__GNUC__)
// The standard attribute form: GCC and Clang both take it between `namespace` and the name.
#define PIX32_API [[gnu::visibility("default")]]
#else
#define PIX32_API
#endif
#endif

// Marks a declaration of an installed header that only the libraries themselves call (the
// start-up rows of the units, the registration of one instruction set's implementations):
// it stays out of a shared library's interface.
#ifndef PIX32_INTERNAL
#if defined(__GNUC__)
#define PIX32_INTERNAL __attribute__((visibility("hidden")))
#else
#define PIX32_INTERNAL
#endif
#endif
