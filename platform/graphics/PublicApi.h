// Marks the namespaces of the installed headers as the libraries' public interface. The
// libraries are compiled with hidden visibility, so in a shared build only what these
// namespaces declare leaves the library; everything else stays internal.
#pragma once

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
