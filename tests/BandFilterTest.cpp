/*
 * Checks designBandFilter, the FilterCascade it returns and SectionRecursion against references
 * computed in this file, at up to four host rates. Each test builds a band record with band(),
 * designs a cascade and probes it in one of two ways: through response(), the cascade's own
 * complex frequency response, or by pushing samples through processSample with a caller-owned
 * array of FilterState, one per section. expectedMagnitude() routes each design to cookbook() or
 * butterworth() for its reference value. Further tests pin the edges: exact identity at 0 dB,
 * clamped settings, unknown types, the section count per slope and frequencies above Nyquist.
 */
#include <gtest/gtest.h>

#include "dsp/BandFilter.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

// The band filters are checked against textbook answers computed here from scratch: the audio-EQ
// cookbook's bilinear biquads (bell, shelves in their Q form, notch, constant-peak band-pass) and
// the Butterworth magnitude with pre-warped frequencies for the cuts. Both the filter's own
// response() and a sine run through processSample must agree with them.

namespace
{
using Complex = std::complex<double>;
// Double-precision pi serves the Butterworth formula, measureSine and the pole-angle arithmetic;
// the cookbook reference uses the long-double piL instead.
constexpr double pi = 3.14159265358979323846;
// The host rates most tests loop over. At 192 kHz low corners sit very close to zero normalised
// frequency, which is where the extended-precision reference is needed.
const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// Builds an active band record with only type, frequency, Q and slope set. Its gain field is left
// alone because designBandFilter takes the gain as a separate argument, and
// ZeroDecibelsIsAnExactIdentity checks that the record's own gain is ignored.
EqBandParams band (int type, double freq, double q, int slope = 1)
{
    EqBandParams p;
    p.active = true;
    p.type = type;
    // freq and q are stored as float, so callers that build a reference from the same numbers
    // round them through float too, and both sides see the same inputs.
    p.freq = (float) freq;
    p.q = (float) q;
    p.slope = slope;
    return p;
}

// ---- Cookbook biquads (direct form, evaluated on the unit circle) --------------------------------
// The direct form cancels badly for low corners at high sample rates, so the reference is worked
// out in extended precision.
using Real = long double;
const Real piL = 3.14159265358979323846264338327950288L;

struct Biquad
{
    // These are the numerator (b) and denominator (a) coefficients, with a0 not normalised to 1;
    // at() divides the two polynomials, so the common scale cancels.
    Real b0, b1, b2, a0, a1, a2;

    // Evaluates H = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2) at z^-1 = e^(-j 2 pi f /
    // fs) in long double. It returns the result as a double complex so it can be compared with
    // response().
    Complex at (double f, double fs) const
    {
        const std::complex<Real> z1 = std::polar ((Real) 1, -2 * piL * (Real) f / (Real) fs); // z^-1
        const auto h = (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
        return Complex ((double) h.real(), (double) h.imag());
    }
};

// A is the square root of the linear gain, 10^(gain/40), so +12 dB gives A of about 2. w0 is the
// normalised centre, alpha turns Q into bandwidth, and sa = 2 sqrt(A) alpha is the term the
// shelves use.
Biquad cookbook (int type, Real f0, Real gainDb, Real q, Real fs)
{
    const Real A = std::pow ((Real) 10, gainDb / 40);
    const Real w0 = 2 * piL * f0 / fs;
    const Real cw = std::cos (w0);
    const Real alpha = std::sin (w0) / (2 * q);
    const Real sa = 2 * std::sqrt (A) * alpha;

    switch (type)
    {
        // At w0 the bell's numerator reduces to 2j alpha A sin w0 and its denominator to 2j alpha
        // sin w0 / A, so the peak magnitude is A^2. That is the full gain in linear terms, which
        // KnownPointsOfEachShape relies on.
        case eqBell:
            return { 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A };
        case eqLowShelf:
            return { A * ((A + 1.0) - (A - 1.0) * cw + sa), 2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                     A * ((A + 1.0) - (A - 1.0) * cw - sa), (A + 1.0) + (A - 1.0) * cw + sa,
                     -2.0 * ((A - 1.0) + (A + 1.0) * cw), (A + 1.0) + (A - 1.0) * cw - sa };
        case eqHighShelf:
            return { A * ((A + 1.0) + (A - 1.0) * cw + sa), -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                     A * ((A + 1.0) + (A - 1.0) * cw - sa), (A + 1.0) - (A - 1.0) * cw + sa,
                     2.0 * ((A - 1.0) - (A + 1.0) * cw), (A + 1.0) - (A - 1.0) * cw - sa };
        // The notch's zeros lie exactly on the unit circle at w0, so its magnitude there is zero;
        // the notch and band-pass test therefore needs an absolute bound.
        case eqNotch:
            return { 1.0, -2.0 * cw, 1.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha };
        // At w0 the band-pass numerator and denominator both reduce to 2j alpha sin w0, giving
        // exactly unit gain at the centre whatever the Q.
        case eqBandpass:
            return { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cw, 1.0 - alpha };
        // Any other type, the cuts included, gets the identity. expectedMagnitude sends the cuts
        // to butterworth() instead, so this branch never serves as their reference.
        default:
            return { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
    }
}

// ---- Butterworth magnitude of order n through the bilinear transform ----------------------------
double butterworth (bool highpass, int order, double fc, double f, double fs)
{
    // Both frequencies are pre-warped with tan(pi f / fs), the bilinear transform's frequency map,
    // so the analogue Butterworth formula gives the digital magnitude exactly. At f = fc the ratio
    // is 1 and the result is 1/sqrt(2) for any order.
    const double wc = std::tan (pi * fc / fs);
    const double w = std::tan (pi * f / fs);
    // A high-pass is the low-pass taken at the mirrored ratio fc / f.
    const double ratio = highpass ? wc / w : w / wc;
    return 1.0 / std::sqrt (1.0 + std::pow (ratio, 2.0 * order));
}

// The expected magnitude at f for a design whose frequency and Q lie inside the legal ranges
// (Butterworth cuts only for their neutral Q).
double expectedMagnitude (const EqBandParams& p, double gainDb, double f, double fs)
{
    // The cut order is the slope's dB per octave divided by 6, so a 24 dB/oct slope gives order 4.
    // Q plays no part here, which is why the cut references only hold at neutral Q.
    if (p.type == eqLowCut || p.type == eqHighCut)
        return butterworth (p.type == eqLowCut, kEqSlopesDbPerOctave[p.slope] / 6, p.freq, f, fs);

    // cookbook receives the float-rounded freq and q stored in p, matching what the design saw.
    return std::abs (cookbook (p.type, p.freq, gainDb, p.q, fs).at (f, fs));
}

// Log-spaced probe frequencies from 20 Hz to just below Nyquist.
std::vector<double> probes (double fs, int n = 48)
{
    std::vector<double> f;
    // Probe i is 20 * (top / 20)^(i / (n - 1)): i = 0 gives 20 Hz and i = n - 1 gives top, which
    // is 23976 Hz at 48 kHz. Top stays below Nyquist, where tan() in the pre-warp grows without
    // bound.
    const double top = 0.4995 * fs;
    for (int i = 0; i < n; ++i)
        f.push_back (20.0 * std::pow (top / 20.0, i / (double) (n - 1)));
    return f;
}

void expectClose (double actual, double expected, double relTol, double absTol = 0.0)
{
    // The bound is relTol * |expected| + absTol. The absolute part keeps deep stop-band values
    // near zero from needing more precision than double rounding can give.
    EXPECT_NEAR (actual, expected, relTol * std::abs (expected) + absTol);
}

// Runs a unit sine through the cascade until the transient has died away, then measures the
// complex gain over a whole number of periods (f must be a multiple of fs / window).
Complex measureSine (const FilterCascade& c, double f, double fs, int window)
{
    FilterState st[kMaxFilterSections];
    // Half a second of settling lets the transient of slow, low-corner or resonant designs die
    // away before any sample is counted.
    const int settle = (int) (0.5 * fs);
    const double w = 2.0 * pi * f / fs;
    double sumSin = 0.0, sumCos = 0.0;

    for (int n = 0; n < settle + window; ++n)
    {
        const double y = c.processSample (st, std::sin (w * n));
        if (n >= settle)
        {
            sumSin += y * std::sin (w * n);
            sumCos += y * std::cos (w * n);
        }
    }

    // For y = |H| sin(wn + phi), summing y sin and y cos over whole periods gives |H| cos(phi)
    // window/2 and |H| sin(phi) window/2; the 2/window scale turns that into |H| e^(j phi).
    // Without whole periods the cross terms would not cancel.
    return Complex (sumSin, sumCos) * (2.0 / window);
}

struct Design
{
    int type;
    int slope;
    double freq, gainDb, q;
};

// Eight fixed bell, shelf, notch and band-pass designs with boosts and cuts, plus a low and a high
// cut at neutral Q for every slope index. These are exactly the designs expectedMagnitude can
// predict.
std::vector<Design> everyTypeAndSlope()
{
    std::vector<Design> d = { { eqBell, 1, 1000, 9, 1.4 },     { eqBell, 1, 250, -15, 0.5 },
                              { eqLowShelf, 1, 300, 8, 0.707 }, { eqLowShelf, 1, 2000, -12, 1.5 },
                              { eqHighShelf, 1, 4000, 6, 0.707 }, { eqHighShelf, 1, 700, -10, 0.4 },
                              { eqNotch, 1, 1200, 0, 2.0 },    { eqBandpass, 1, 800, 0, 1.0 } };
    for (int s = 0; s < kNumEqSlopes; ++s)
    {
        d.push_back ({ eqLowCut, s, 400, 0, 0.70710678 });
        d.push_back ({ eqHighCut, s, 3000, 0, 0.70710678 });
    }
    return d;
}
} // namespace

// Covers 3 types x 4 rates x 5 centres x 6 gains x 6 Qs = 2160 designs, each probed at 48
// frequencies. The complex difference must stay within 1e-9 of the expected magnitude, so phase
// must match as well as level.
TEST (BandFilter, BellAndShelvesMatchCookbookBiquads)
{
    const double freqs[] = { 30, 200, 1000, 5000, 15000 };
    const double gains[] = { -30, -12, -3, 2.5, 12, 24 };
    const double qs[] = { 0.1, 0.3, 0.70710678, 2, 8, 30 };

    for (int type : { eqBell, eqLowShelf, eqHighShelf })
        for (double fs : sampleRates)
            for (double fc : freqs)
                for (double gain : gains)
                    for (double q : qs)
                    {
                        SCOPED_TRACE (testing::Message() << "type " << type << " fs " << fs << " fc " << fc
                                                         << " gain " << gain << " q " << q);
                        const auto c = designBandFilter (band (type, fc, q), (float) gain, fs);
                        // the cookbook gets the values the design sees after float rounding
                        const auto ref = cookbook (type, (float) fc, (float) gain, (float) q, fs);

                        for (double f : probes (fs))
                        {
                            const Complex expected = ref.at (f, fs);
                            EXPECT_LE (std::abs (c.response (f, fs) - expected), 1e-9 * std::abs (expected))
                                << "at " << f << " Hz";
                        }
                    }
}

TEST (BandFilter, NotchAndBandpassMatchCookbookBiquads)
{
    for (int type : { eqNotch, eqBandpass })
        for (double fs : sampleRates)
            for (double fc : { 25.0, 440.0, 3000.0, 18000.0 })
                for (double q : { 0.1, 0.7, 3.0, 30.0 })
                {
                    SCOPED_TRACE (testing::Message() << "type " << type << " fs " << fs << " fc " << fc << " q " << q);
                    const auto c = designBandFilter (band (type, fc, q), 0.0f, fs);
                    // The gain is 0 because the notch and band-pass coefficients do not use A.
                    const auto ref = cookbook (type, (float) fc, 0.0, (float) q, fs);

                    for (double f : probes (fs))
                        EXPECT_LE (std::abs (c.response (f, fs) - ref.at (f, fs)), 1e-9) << "at " << f << " Hz";
                }
}

TEST (BandFilter, CutsMatchButterworthAtEverySlope)
{
    for (int type : { eqLowCut, eqHighCut })
        for (int slope = 0; slope < kNumEqSlopes; ++slope)
            for (double fs : sampleRates)
                for (double fc : { 20.0, 120.0, 1000.0, 8000.0, 20000.0 })
                {
                    SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope << " fs " << fs << " fc " << fc);
                    const auto p = band (type, fc, 0.70710678, slope);
                    const auto c = designBandFilter (p, 0.0f, fs);

                    // The reference gives magnitude only; the 1e-15 floor covers the deep stop
                    // band of high orders, where values fall toward zero.
                    for (double f : probes (fs))
                        expectClose (std::abs (c.response (f, fs)), expectedMagnitude (p, 0.0, f, fs), 1e-7, 1e-15);
                }
}

// A higher Q on a cut sharpens the most resonant Butterworth pole pair only. The pair Qs come from
// the pole angles, 1 / (2 sin ((2i - 1) pi / 2N)); the other pairs and the odd orders' real pole
// keep their shape.
TEST (BandFilter, ResonantCutsSharpenOnlyTheSharpestPolePair)
{
    // q = 2.5 is later rounded through float, just as band() stores it.
    const double fs = 48000.0, fc = 1000.0, q = 2.5;

    for (int type : { eqLowCut, eqHighCut })
        for (int slope = 1; slope < kNumEqSlopes; ++slope)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope);
            const int order = kEqSlopesDbPerOctave[slope] / 6;
            const auto c = designBandFilter (band (type, fc, q, slope), 0.0f, fs);

            for (double f : probes (fs))
            {
                // w is the pre-warped probe over the pre-warped corner, so it is 1 at f = fc.
                double w = std::tan (pi * f / fs) / std::tan (pi * fc / fs);
                if (type == eqLowCut)
                    w = 1.0 / w; // a high-pass is the low-pass at the mirrored frequency

                // Odd orders carry one real pole contributing 1/sqrt(1 + w^2); even orders start
                // from 1.
                double expected = (order % 2 == 1) ? 1.0 / std::sqrt (1.0 + w * w) : 1.0;
                for (int i = 1; i <= order / 2; ++i)
                {
                    // For order 4, pair 1 has Q = 1/(2 sin(pi/8)), about 1.307, and pair 2 has
                    // about 0.541. Only pair 1 is scaled, by q / sqrt(0.5), so q = 2.5 turns 1.307
                    // into about 4.62. For order 2 the single pair goes from 0.707 to exactly q.
                    double pairQ = 1.0 / (2.0 * std::sin ((2 * i - 1) * pi / (2.0 * order)));
                    if (i == 1)
                        pairQ *= (double) (float) q / std::sqrt (0.5);
                    // Each pair contributes the second-order low-pass magnitude 1/sqrt((1 - w^2)^2
                    // + (w/Q)^2), which equals Q at w = 1.
                    expected /= std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (w / pairQ) * (w / pairQ));
                }

                expectClose (std::abs (c.response (f, fs)), expected, 1e-7, 1e-15);
            }
        }
}

TEST (BandFilter, SineThroughProcessSampleMatchesResponseAndFormula)
{
    for (double fs : sampleRates)
    {
        const int window = (int) (fs / 10.0); // whole periods for every multiple of 10 Hz

        for (const auto& d : everyTypeAndSlope())
        {
            const auto p = band (d.type, d.freq, d.q, d.slope);
            const auto c = designBandFilter (p, (float) d.gainDb, fs);

            for (double f : { 30.0, 110.0, 390.0, 800.0, 1200.0, 2990.0, 7000.0, 15000.0, 20000.0 })
            {
                SCOPED_TRACE (testing::Message() << "type " << d.type << " slope " << d.slope << " fs " << fs << " f " << f);
                const Complex measured = measureSine (c, f, fs, window);
                // processSample must run the very filter that response() describes, phase
                // included, to within 1e-9.
                EXPECT_LE (std::abs (measured - c.response (f, fs)), 1e-9);
                // The magnitude is checked against the formula with a looser 1e-6 bound.
                expectClose (std::abs (measured), expectedMagnitude (p, d.gainDb, f, fs), 1e-6, 1e-9);
            }
        }
    }
}

TEST (BandFilter, KnownPointsOfEachShape)
{
    const double fs = 48000.0;

    // bell: full gain at the centre; shelves: half the gain (in dB) at the corner, full gain far away
    EXPECT_NEAR (std::abs (designBandFilter (band (eqBell, 1000, 1), 12.0f, fs).response (1000, fs)),
                 std::pow (10.0, 12.0 / 20.0), 1e-9);
    const auto low = designBandFilter (band (eqLowShelf, 500, 0.707), 6.0f, fs);
    // A 6 dB shelf reads half its gain, 3 dB, at the corner. Probes at 1 Hz and 23999 Hz lie far
    // enough from 500 Hz to be within 1e-4 of the full gain or of unity.
    EXPECT_NEAR (std::abs (low.response (500, fs)), std::pow (10.0, 3.0 / 20.0), 1e-9);
    EXPECT_NEAR (std::abs (low.response (1, fs)), std::pow (10.0, 6.0 / 20.0), 1e-4);
    EXPECT_NEAR (std::abs (low.response (23999, fs)), 1.0, 1e-4);
    const auto high = designBandFilter (band (eqHighShelf, 500, 0.707), 6.0f, fs);
    EXPECT_NEAR (std::abs (high.response (500, fs)), std::pow (10.0, 3.0 / 20.0), 1e-9);
    EXPECT_NEAR (std::abs (high.response (1, fs)), 1.0, 1e-4);
    EXPECT_NEAR (std::abs (high.response (23999, fs)), std::pow (10.0, 6.0 / 20.0), 1e-4);

    // The notch has zeros on the circle and the constant-peak band-pass has unit gain, both exact
    // at the centre.
    EXPECT_NEAR (std::abs (designBandFilter (band (eqNotch, 2000, 3), 0.0f, fs).response (2000, fs)), 0.0, 1e-12);
    EXPECT_NEAR (std::abs (designBandFilter (band (eqBandpass, 2000, 3), 0.0f, fs).response (2000, fs)), 1.0, 1e-12);

    // cuts: -3 dB at the corner at neutral Q (as exact as Q in single precision allows); a higher Q
    // lifts the corner to Q (12 dB/oct and up)
    for (int type : { eqLowCut, eqHighCut })
        for (int slope = 0; slope < kNumEqSlopes; ++slope)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope);
            // 0.70710678 stored as float is not exactly 1/sqrt(2), which limits this match to
            // 1e-7.
            EXPECT_NEAR (std::abs (designBandFilter (band (type, 1000, 0.70710678, slope), 0.0f, fs).response (1000, fs)),
                         1.0 / std::sqrt (2.0), 1e-7);
            const double lifted = std::abs (designBandFilter (band (type, 1000, 3.0, slope), 0.0f, fs).response (1000, fs));
            // At slope 0 the one-pole section has no Q, so Q = 3 leaves its corner at -3 dB. At
            // the other slopes the sharpened pair raises the corner gain to Q.
            EXPECT_NEAR (lifted, slope == 0 ? 1.0 / std::sqrt (2.0) : 3.0, 1e-7);
        }
}

TEST (BandFilter, ZeroDecibelsIsAnExactIdentity)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int type : { eqBell, eqLowShelf, eqHighShelf })
    {
        SCOPED_TRACE (type);
        const auto c = designBandFilter (band (type, 700, 2.5), 0.0f, 48000.0);
        for (double f : probes (48000.0))
            EXPECT_EQ (c.response (f, 48000.0), Complex (1.0, 0.0));

        FilterState st[kMaxFilterSections];
        for (int n = 0; n < 4096; ++n)
        {
            const double x = noise (rng);
            // ASSERT stops at the first differing sample instead of reporting thousands.
            ASSERT_EQ (c.processSample (st, x), x);
        }
    }

    // the record's own gain is not used: only the gain argument counts
    auto p = band (eqBell, 700, 1.0);
    p.gain = 12.0f;
    EXPECT_EQ (designBandFilter (p, 0.0f, 48000.0).response (700, 48000.0), Complex (1.0, 0.0));
}

TEST (BandFilter, SettingsOutsideTheirRangesAreClamped)
{
    // the limits themselves are not all exact in single precision (0.025, 0.49 * 44100)
    auto sameResponse = [] (const FilterCascade& a, const FilterCascade& b, double fs)
    {
        EXPECT_EQ (a.count, b.count);
        for (double f : probes (fs))
            EXPECT_LE (std::abs (a.response (f, fs) - b.response (f, fs)), 1e-6 * std::abs (b.response (f, fs)))
                << "at " << f << " Hz";
    };

    for (int type = 0; type < eqNumTypes; ++type)
    {
        SCOPED_TRACE (type);
        // 5 Hz designs as 10 Hz at 48 kHz; 30000 Hz at 44.1 kHz designs as 0.49 of the rate, 21609
        // Hz. count is compared too, so the structure must match as well as the response.
        sameResponse (designBandFilter (band (type, 5, 1), 6.0f, 48000.0), designBandFilter (band (type, 10, 1), 6.0f, 48000.0), 48000.0);
        sameResponse (designBandFilter (band (type, 30000, 1), 6.0f, 44100.0),
                      designBandFilter (band (type, 21609, 1), 6.0f, 44100.0), 44100.0);
        // Q below 0.025 designs as 0.025, and Q above 40 designs as 40.
        sameResponse (designBandFilter (band (type, 900, 0.01), 6.0f, 48000.0), designBandFilter (band (type, 900, 0.025), 6.0f, 48000.0), 48000.0);
        sameResponse (designBandFilter (band (type, 900, 100), 6.0f, 48000.0), designBandFilter (band (type, 900, 40), 6.0f, 48000.0), 48000.0);
    }

    // slope index clamps to 0..5; 6 dB is one one-pole section whatever the Q
    sameResponse (designBandFilter (band (eqLowCut, 900, 1, -3), 0.0f, 48000.0), designBandFilter (band (eqLowCut, 900, 1, 0), 0.0f, 48000.0), 48000.0);
    sameResponse (designBandFilter (band (eqHighCut, 900, 1, 12), 0.0f, 48000.0), designBandFilter (band (eqHighCut, 900, 1, 5), 0.0f, 48000.0), 48000.0);
    // The one-pole slope ignores Q, so Q 0.3 and Q 9 give the same filter.
    sameResponse (designBandFilter (band (eqLowCut, 900, 0.3, 0), 0.0f, 48000.0), designBandFilter (band (eqLowCut, 900, 9, 0), 0.0f, 48000.0), 48000.0);

    // a type outside the list passes the signal unchanged
    for (int type : { -1, 7, 100 })
    {
        const auto c = designBandFilter (band (type, 900, 1), 12.0f, 48000.0);
        // An unknown type yields no sections, so response() is exactly 1 and processSample returns
        // its input untouched.
        EXPECT_EQ (c.count, 0);
        EXPECT_EQ (c.response (900, 48000.0), Complex (1.0, 0.0));
        FilterState st[kMaxFilterSections];
        EXPECT_EQ (c.processSample (st, 0.123), 0.123);
    }
}

TEST (BandFilter, SectionCountFollowsTheSlope)
{
    // Expected section count per slope index. Slopes 0 and 2 start with a one-pole section; every
    // other section is a biquad.
    const int expected[] = { 1, 1, 2, 2, 3, 4 };
    for (int type : { eqLowCut, eqHighCut })
        for (int slope = 0; slope < kNumEqSlopes; ++slope)
        {
            const auto c = designBandFilter (band (type, 900, 0.7, slope), 0.0f, 48000.0);
            EXPECT_EQ (c.count, expected[slope]);
            EXPECT_EQ (c.sections[0].firstOrder, slope == 0 || slope == 2);
        }

    for (int type : { eqBell, eqLowShelf, eqHighShelf, eqNotch, eqBandpass })
        EXPECT_EQ (designBandFilter (band (type, 900, 0.7), 3.0f, 48000.0).count, 1);
}

TEST (BandFilter, ResponseAboveNyquistIsTakenJustBelowIt)
{
    for (int type = 0; type < eqNumTypes; ++type)
    {
        const auto c = designBandFilter (band (type, 15000, 2, 5), 9.0f, 48000.0);
        // 23995.2 Hz is 0.4999 of 48 kHz. Any higher frequency must give exactly this value, and
        // it must be finite even with slope 5 and +9 dB near the top.
        const Complex limit = c.response (23995.2, 48000.0);
        EXPECT_EQ (c.response (30000.0, 48000.0), limit);
        EXPECT_EQ (c.response (1.0e9, 48000.0), limit);
        EXPECT_TRUE (std::isfinite (std::abs (limit)));
    }
}

TEST (BandFilter, SectionRecursionRunsTheSameFilter)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int type = 0; type < eqNumTypes; ++type)
        for (int slope = 0; slope < kNumEqSlopes; ++slope)
            for (double freq : { 12.0, 900.0, 20000.0 })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope << " at " << freq);
                const auto c = designBandFilter (band (type, freq, 3.0, slope), -7.5f, 48000.0);

                // SectionRecursion::of recasts each section into the form run() steps with the two
                // state words s1 and s2.
                SectionRecursion r[kMaxFilterSections];
                for (int i = 0; i < c.count; ++i)
                    r[i] = SectionRecursion::of (c.sections[i]);

                FilterState direct[kMaxFilterSections], recursive[kMaxFilterSections];
                for (int n = 0; n < 8192; ++n)
                {
                    const double x = noise (rng);
                    double y = x;
                    // Chaining run() section by section must track processSample to 1e-9 over 8192
                    // noise samples, for every type and slope at a low, a middle and a high
                    // frequency.
                    for (int i = 0; i < c.count; ++i)
                        y = r[i].run (recursive[i].s1, recursive[i].s2, y);

                    ASSERT_NEAR (y, c.processSample (direct, x), 1.0e-9) << n;
                }
            }

    // a gain of 0 dB stays an exact identity
    const auto flat = designBandFilter (band (eqBell, 700, 2.5), 0.0f, 48000.0);
    const auto r = SectionRecursion::of (flat.sections[0]);
    FilterState st;
    for (int n = 0; n < 1024; ++n)
    {
        const double x = noise (rng);
        // After conversion to the recursion form, a flat section must still return its input
        // exactly.
        ASSERT_EQ (r.run (st.s1, st.s2, x), x);
    }
}
