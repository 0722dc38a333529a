#pragma once

#include "dsp/ThirdOctaveGrid.h"
#include "dsp/BandFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// Masking grid: 16 bands, two per octave from 62.5 Hz to 11.3 kHz. Unmask and the share slots use it.
constexpr int kNumMaskingBands = 16;
double maskingBandCentreHz (int band) noexcept;

// A state-variable band-pass with 0 dB at its centre and damping k, for level analysis. A centre
// above 0.45 fs is moved down to 0.45 fs so that the top bands stay stable at low sample rates.
FilterSection analysisBandPass (double centreHz, double k, double sampleRate) noexcept;

// The banks run their bands side by side in vectors where the compiler offers vector types.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 #define MORVANE_BANK_VECTORS 1
#else
 #define MORVANE_BANK_VECTORS 0
#endif

#if defined(__GNUC__)
 #define MORVANE_INLINE_ALWAYS __attribute__ ((always_inline)) inline
#else
 #define MORVANE_INLINE_ALWAYS inline
#endif

// N band-pass sections of the form analysisBandPass gives, run side by side on the same input.
// The coefficients and states are kept per field rather than per band so that the bands run in
// vectors; every build gives exactly FilterSection::processSample's results. N is a multiple of 8
// (unused bands keep zero coefficients and give zero).
template <int N>
struct BandPassBank
{
    static_assert (N % 8 == 0, "whole vectors of bands");

    alignas (64) double a1[N] {};
    alignas (64) double a2[N] {};
    alignas (64) double a3[N] {};
    alignas (64) double m1[N] {};
    alignas (64) double s1[N] {};
    alignas (64) double s2[N] {};

    void setBand (int i, const FilterSection& s) noexcept
    {
        a1[i] = s.a1;
        a2[i] = s.a2;
        a3[i] = s.a3;
        m1[i] = s.m1;
    }

    void reset() noexcept
    {
        std::fill (std::begin (s1), std::end (s1), 0.0);
        std::fill (std::begin (s2), std::end (s2), 0.0);
    }

    // One sample x through a band-pass section with states z1, z2, on a double or on a vector of
    // bands (by reference throughout, so that wide vectors never pass by value).
    template <typename Value>
    static MORVANE_INLINE_ALWAYS void step (const Value& x, Value& z1, Value& z2, const Value& c1, const Value& c2,
                                            const Value& c3, const Value& mix, Value& y) noexcept
    {
        const Value t3 = x - z2;
        const Value t1 = c1 * z1 + c2 * t3;
        const Value t2 = z2 + c2 * z1 + c3 * t3;
        z1 = 2.0 * t1 - z1;
        z2 = 2.0 * t2 - z2;
        y = mix * t1;
    }

    // Runs the n samples of x through every band. After each sample, follow (acc, y) gets each
    // band's output y and that band's value in `accumulators` (N doubles) to update.
    template <typename Follow>
    void runPlain (const double* x, int n, double* accumulators, const Follow& follow) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            for (int i = 0; i < N; ++i)
            {
                double y;
                step (x[k], s1[i], s2[i], a1[i], a2[i], a3[i], m1[i], y);
                follow (accumulators[i], y);
            }
        }
    }

#if MORVANE_BANK_VECTORS
    // The same with the bands in vectors of Wide: `groups` vectors of bands at a time, their states
    // and accumulators held in registers for the whole run of samples, so that their recursions
    // overlap in the pipeline. follow is called on vectors.
    template <typename Wide, int groups, typename Follow>
    MORVANE_INLINE_ALWAYS void runVectors (const double* x, int n, double* accumulators, const Follow& follow) noexcept
    {
        constexpr int lanes = (int) (sizeof (Wide) / sizeof (double));
        constexpr int perPass = lanes * groups;
        static_assert (N % perPass == 0, "whole passes of bands");

        for (int first = 0; first < N; first += perPass)
        {
            Wide c1[groups], c2[groups], c3[groups], mix[groups], z1[groups], z2[groups], acc[groups];

            for (int v = 0; v < groups; ++v)
            {
                const int b = first + v * lanes;
                std::memcpy (&c1[v], a1 + b, sizeof (Wide));
                std::memcpy (&c2[v], a2 + b, sizeof (Wide));
                std::memcpy (&c3[v], a3 + b, sizeof (Wide));
                std::memcpy (&mix[v], m1 + b, sizeof (Wide));
                std::memcpy (&z1[v], s1 + b, sizeof (Wide));
                std::memcpy (&z2[v], s2 + b, sizeof (Wide));
                std::memcpy (&acc[v], accumulators + b, sizeof (Wide));
            }

            for (int k = 0; k < n; ++k)
            {
                const Wide in = x[k] - Wide {}; // x[k] in every lane (subtracting zero changes nothing)

                for (int v = 0; v < groups; ++v)
                {
                    Wide y;
                    step (in, z1[v], z2[v], c1[v], c2[v], c3[v], mix[v], y);
                    follow (acc[v], y);
                }
            }

            for (int v = 0; v < groups; ++v)
            {
                const int b = first + v * lanes;
                std::memcpy (s1 + b, &z1[v], sizeof (Wide));
                std::memcpy (s2 + b, &z2[v], sizeof (Wide));
                std::memcpy (accumulators + b, &acc[v], sizeof (Wide));
            }
        }
    }
#endif
};

// The two ways the analysis follows a band's output: the sum of its squares, and a power
// envelope that rises with the attack coefficient while the power is above it and falls with the
// release otherwise. Written for doubles and for vectors of them.
struct SumOfSquares
{
    template <typename Value>
    MORVANE_INLINE_ALWAYS void operator() (Value& sum, const Value& y) const noexcept
    {
        sum += y * y;
    }
};

struct PowerEnvelope
{
    double attack = 0.99, release = 0.999;

    template <typename Value>
    MORVANE_INLINE_ALWAYS void operator() (Value& envelope, const Value& y) const noexcept
    {
        const Value p = y * y;
        const Value c = envelope < p ? Value {} + attack : Value {} + release;
        envelope = p + (envelope - p) * c;
    }
};

// Runs a BandPassBank<N> in the widest build the processor has: vectors of 8 doubles with
// AVX-512, of 4 with AVX2, of 2 otherwise. AVX-512 brings fused multiply-add along, so that build
// forbids contracting: every build rounds every operation alike and gives the same results.
template <int N, typename Follow>
class BankRunner
{
public:
    enum Build { plainBuild, avx2Build, avx512Build };

    BankRunner() noexcept : run (pick (avx512Build)) {}

    // Asks for a build (tests compare them); one the processor lacks falls back to a narrower one.
    explicit BankRunner (Build wanted) noexcept : run (pick (wanted)) {}

    void operator() (BandPassBank<N>& bank, const double* x, int n, double* accumulators,
                     const Follow& follow) const noexcept
    {
        run (bank, x, n, accumulators, follow);
    }

    static bool hasBuild (Build b) noexcept
    {
#if MORVANE_BANK_VECTORS
        __builtin_cpu_init();
        return b == plainBuild || (b == avx2Build && __builtin_cpu_supports ("avx2"))
                 || (b == avx512Build && __builtin_cpu_supports ("avx512f"));
#else
        return b == plainBuild;
#endif
    }

private:
    using Fn = void (*) (BandPassBank<N>&, const double*, int, double*, const Follow&) noexcept;

    static Fn pick (Build wanted) noexcept
    {
#if MORVANE_BANK_VECTORS
        if (wanted >= avx512Build && hasBuild (avx512Build))
            return runWide8;
        if (wanted >= avx2Build && hasBuild (avx2Build))
            return runWide4;
        return runWide2;
#else
        (void) wanted;
        return runPlain;
#endif
    }

#if MORVANE_BANK_VECTORS
    using Wide2 = double __attribute__ ((vector_size (16)));
    using Wide4 = double __attribute__ ((vector_size (32)));
    using Wide8 = double __attribute__ ((vector_size (64)));
    static constexpr int groups8 = N / 8 < 4 ? N / 8 : 4;

    static void runWide2 (BandPassBank<N>& b, const double* x, int n, double* acc, const Follow& f) noexcept
    {
        b.template runVectors<Wide2, 4> (x, n, acc, f);
    }

    __attribute__ ((target ("avx2")))
    static void runWide4 (BandPassBank<N>& b, const double* x, int n, double* acc, const Follow& f) noexcept
    {
        b.template runVectors<Wide4, 4> (x, n, acc, f);
    }

    __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
    static void runWide8 (BandPassBank<N>& b, const double* x, int n, double* acc, const Follow& f) noexcept
    {
        b.template runVectors<Wide8, groups8> (x, n, acc, f);
    }
#else
    static void runPlain (BandPassBank<N>& b, const double* x, int n, double* acc, const Follow& f) noexcept
    {
        b.runPlain (x, n, acc, f);
    }
#endif

    Fn run;
};

// The mono sum (L + R) / 2 of a stretch of input in double, or the left channel when right is null;
// the input of the analysis banks.
inline void monoSum (const float* left, const float* right, int n, double* x) noexcept
{
    if (right != nullptr)
        for (int k = 0; k < n; ++k)
            x[k] = ((double) left[k] + (double) right[k]) * 0.5;
    else
        for (int k = 0; k < n; ++k)
            x[k] = (double) left[k];
}

// Runs a bank over the mono sum of a stretch of input of any length, in pieces that fit the stack.
template <typename Runner, typename Bank, typename Acc, typename Fn>
inline void runOnMonoSum (const Runner& run, Bank& bank, const float* left, const float* right, int numSamples,
                          Acc& acc, const Fn& f) noexcept
{
    constexpr int piece = 256;
    double x[piece];

    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min (piece, numSamples - start);
        monoSum (left + start, right != nullptr ? right + start : nullptr, n, x);
        run (bank, x, n, acc, f);
    }
}

// Mean square to dB with a floor on the power; the logarithm in double, the product in single
// precision, so that every reading of the same power gives the same float.
inline float powerToDb (double power, double floorPower) noexcept
{
    return 10.0f * (float) std::log10 (std::max (power, floorPower));
}
