/*
 * Designs EQ bands as cascades of state-variable sections and evaluates their responses.
 * designBandFilter takes the warp g from bandFilterWarp and adds sections by band type, and
 * FilterCascade keeps at most kMaxFilterSections of them. SectionRecursion::of rewrites one
 * section as a state-space recursion for running it. response multiplies the prototype responses
 * of the sections at the warped frequency.
 */
#include "dsp/BandFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double butterworthQ = 0.70710678;
// log2(10)/40, so exp2(gainDb·this) equals 10^(gainDb/40).
constexpr double log2TenOver40 = 0.083048202372184059;

struct PolePairs
{
    int count;
    double q[4];
};

// The Q of each second-order pair of a Butterworth filter of that order. Odd order 3 pairs a
// first-order section with one pair of Q 1; any other order gives no pairs.
PolePairs butterworthPairs (int order) noexcept
{
    switch (order)
    {
        case 2: return { 1, { 0.70710678 } };
        case 3: return { 1, { 1.0 } };
        case 4: return { 2, { 0.5411961, 1.30656296 } };
        case 6: return { 3, { 0.51763809, 0.70710678, 1.93185165 } };
        case 8: return { 4, { 0.50979558, 0.60134489, 0.89997622, 2.56291545 } };
        default: return { 0, {} };
    }
}
} // namespace

FilterSection FilterSection::stateVariable (double g, double k, double m0, double m1, double m2) noexcept
{
    FilterSection s;
    s.firstOrder = false;
    s.highpass = false;
    s.g = g;
    s.k = k;
    s.m0 = m0;
    s.m1 = m1;
    s.m2 = m2;
    // a1 is the shared denominator 1/(1 + g(g + k)); a2 and a3 scale it by g and g².
    s.a1 = 1.0 / ((g + k) * g + 1.0);
    s.a2 = s.a1 * g;
    s.a3 = s.a2 * g;
    s.G = 0.0;
    return s;
}

SectionRecursion SectionRecursion::of (const FilterSection& s) noexcept
{
    SectionRecursion r;

    // First order: y = d·x + c1·s1 and s1' = a11·s1 + b1·x, from lp = G·x + (1 - G)·s1.
    if (s.firstOrder)
    {
        // lp = s1 + (x - s1) G, s1' = lp + (x - s1) G, hp = x - lp
        const double keep = 1.0 - s.G;
        r.d = s.highpass ? keep : s.G;
        r.c1 = s.highpass ? -keep : keep;
        r.a11 = 1.0 - 2.0 * s.G;
        r.b1 = 2.0 * s.G;
        return r;
    }

    // t1 = a1 s1 + a2 (x - s2), t2 = s2 + a2 s1 + a3 (x - s2), s1' = 2 t1 - s1, s2' = 2 t2 - s2,
    // y = m0 x + m1 t1 + m2 t2, collected by x, s1 and s2
    r.d = s.m0 + s.m1 * s.a2 + s.m2 * s.a3;
    r.c1 = s.m1 * s.a1 + s.m2 * s.a2;
    r.c2 = s.m2 * (1.0 - s.a3) - s.m1 * s.a2;
    r.a11 = 2.0 * s.a1 - 1.0;
    r.a12 = -2.0 * s.a2;
    r.a21 = 2.0 * s.a2;
    r.a22 = 1.0 - 2.0 * s.a3;
    r.b1 = 2.0 * s.a2;
    r.b2 = 2.0 * s.a3;
    return r;
}

std::complex<double> FilterSection::response (double f, double sampleRate) const noexcept
{
    using C = std::complex<double>;
    // w is 1 where tan(pi·f/fs) equals the section's g.
    const double w = std::tan (pi * f / sampleRate) / g;

    if (firstOrder)
    {
        const C jw (0.0, w);
        return highpass ? jw / (1.0 + jw) : C (1.0) / (1.0 + jw);
    }

    // H = m0 + (m2 + j·m1·w)/(1 - w² + j·k·w). For a bell at w = 1 this is m0 + m1/k = 1 + (A² -
    // 1) = A², the peak gain.
    const C num (m2, m1 * w);
    const C den (1.0 - w * w, k * w);
    return C (m0) + num / den;
}

void FilterCascade::clear() noexcept
{
    for (auto& s : sections)
        s = FilterSection();
    count = 0;
}

void FilterCascade::addSection (double g, double k, double m0, double m1, double m2) noexcept
{
    // Sections beyond the limit are dropped without notice.
    if (count >= kMaxFilterSections)
        return;
    sections[count++] = FilterSection::stateVariable (g, k, m0, m1, m2);
}

std::complex<double> FilterCascade::response (double freq, double sampleRate) const noexcept
{
    std::complex<double> h (1.0, 0.0);
    // Held below Nyquist, where tan in the section response grows without bound.
    const double f = std::min (freq, 0.4999 * sampleRate);

    for (int i = 0; i < count; ++i)
        h *= sections[i].response (f, sampleRate);

    return h;
}

double bandFilterWarp (float freq, double fs) noexcept
{
    const double fc = std::clamp ((double) freq, 10.0, 0.49 * fs);
    return std::tan (fc * pi / fs);
}

FilterCascade designBandFilter (const EqBandParams& p, float gainDb, double fs) noexcept
{
    return designBandFilter (p, gainDb, fs, bandFilterWarp (p.freq, fs));
}

FilterCascade designBandFilter (const EqBandParams& p, float gainDb, double fs, double g) noexcept
{
    FilterCascade c;
    designBandFilter (c, p, gainDb, fs, g);
    return c;
}

void designBandFilter (FilterCascade& c, const EqBandParams& p, float gainDb, double fs, double g) noexcept
{
    c.clear();

    // q is held to 0.025..40 before any 1/q is taken.
    const double q = std::clamp ((double) p.q, 0.025, 40.0);
    // A = 10^(gainDb / 40), taken as a power of two (the cheaper function; equal to rounding);
    // A^2 is the peak gain
    auto shelfGain = [gainDb] { return std::exp2 ((double) gainDb * log2TenOver40); };

    switch (p.type)
    {
        case eqBell:
        {
            const double A = shelfGain();
            const double k = 1.0 / (A * q);
            c.addSection (g, k, 1.0, k * (A * A - 1.0), 0.0);
            break;
        }
        case eqLowShelf:
        {
            const double A = shelfGain();
            // At w = 0 this gives m0 + m2 = A²; at high w it tends to m0 = 1. The high shelf has
            // the two ends swapped.
            c.addSection (g / std::sqrt (A), 1.0 / q, 1.0, (A - 1.0) / q, A * A - 1.0);
            break;
        }
        case eqHighShelf:
        {
            const double A = shelfGain();
            c.addSection (g * std::sqrt (A), 1.0 / q, A * A, A * (1.0 - A) / q, 1.0 - A * A);
            break;
        }
        case eqLowCut:
        case eqHighCut:
        {
            const bool lowCut = p.type == eqLowCut;
            const int s = std::clamp (p.slope, 0, kNumEqSlopes - 1);
            // Each 6 dB/oct adds one order, e.g. 18 dB/oct gives order 3: one first-order section
            // and one pair.
            const int order = kEqSlopesDbPerOctave[s] / 6;

            if (order % 2 == 1)
            {
                FilterSection& one = c.sections[c.count++];
                one = FilterSection();
                one.firstOrder = true;
                one.highpass = lowCut;
                one.g = g;
                one.k = 1.0;
                // Same G = g/(1 + g) as the first-order recursion.
                one.G = g / (g + 1.0);
            }

            const auto pairs = butterworthPairs (order);
            for (int i = 0; i < pairs.count; ++i)
            {
                // Only the last, highest-Q pair takes the user's Q, scaled so that q = 0.7071
                // keeps the Butterworth shape.
                const double scale = (i == pairs.count - 1) ? q / butterworthQ : 1.0;
                const double k = 1.0 / (scale * pairs.q[i]);
                // Low cut: 1 + (-1 - j·k·w)/den reduces to -w²/den, a high-pass. High cut: 1/den,
                // a low-pass.
                if (lowCut)
                    c.addSection (g, k, 1.0, -k, -1.0);
                else
                    c.addSection (g, k, 0.0, 0.0, 1.0);
            }
            break;
        }
        case eqNotch:
            // The notch gives (1 - w²)/den, zero at w = 1; the band-pass gives (j·w/q)/den,
            // exactly 1 at w = 1.
            c.addSection (g, 1.0 / q, 1.0, -1.0 / q, 0.0);
            break;
        case eqBandpass:
            c.addSection (g, 1.0 / q, 0.0, 1.0 / q, 0.0);
            break;
        // An unknown type leaves the cascade empty, and its response is then 1.
        default:
            break;
    }
}
