#pragma once

// Hot loops that run many independent filters side by side get a second, AVX2 build that the
// loader picks on processors that have it; elsewhere the plain build runs. Both give the same
// results: no fused multiply-add is allowed in either, so every operation rounds as before.
// Sanitizer builds keep the plain build only: their runtimes do not support the loader's choice.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define MORVANE_WIDE_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
 #define MORVANE_WIDE_LOOP
#endif
