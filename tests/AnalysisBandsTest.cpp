/*
 * Checks that every build of BandPassBank that the machine can run gives exactly the same followed
 * band outputs as running each FilterSection alone. A reference is computed one section at a time,
 * sample by sample. Each build then processes the same seeded noise in pieces of uneven length,
 * and its accumulators must equal the reference bit for bit.
 */
#include "dsp/AnalysisBands.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Runs `bands` band-passes one by one through FilterSection, following each output as the bank
// does: the reference the bank's builds must match to the last bit.
template <int N, typename Follow>
std::vector<double> reference (const std::vector<FilterSection>& sections, const std::vector<double>& x,
                               const Follow& follow)
{
    // Accumulators are sized N even when fewer bands are set, so lanes without a section must stay
    // at 0 in the bank as well.
    std::vector<double> acc ((size_t) N, 0.0);
    std::vector<FilterState> states ((size_t) N);
    for (double v : x)
        for (size_t i = 0; i < sections.size(); ++i)
            follow (acc[i], sections[i].processSample (states[i], v));
    return acc;
}

template <int N, typename Follow>
void expectEveryBuildMatches (double (*centreHz) (int), int bandsInUse, double damping, const Follow& follow)
{
    const double fs = 44100.0;
    std::vector<FilterSection> sections;
    BandPassBank<N> proto;
    for (int i = 0; i < bandsInUse; ++i)
    {
        sections.push_back (analysisBandPass (centreHz (i), damping, fs));
        proto.setBand (i, sections.back());
    }

    std::vector<double> x (5000);
    // A fixed seed gives the same noise on every run, so a mismatch can be reproduced.
    std::mt19937 rng (3);
    std::normal_distribution<double> d (0.0, 0.3);
    for (auto& v : x)
        v = d (rng);
    const auto expected = reference<N> (sections, x, follow);

    using Runner = BankRunner<N, Follow>;
    for (auto build : { Runner::plainBuild, Runner::avx2Build, Runner::avx512Build })
    {
        // Builds that this processor cannot run are skipped rather than failed.
        if (! Runner::hasBuild (build))
            continue;
        SCOPED_TRACE (::testing::Message() << "build " << (int) build);

        // In uneven pieces, as the callers' blocks come.
        auto bank = proto;
        std::vector<double> acc ((size_t) N, 0.0);
        const Runner run (build);
        // Piece lengths run 1, 4, 13, 40, 24, 73, 26 and so on, always between 1 and 97; min trims
        // the last piece to the samples left.
        for (size_t start = 0, piece = 1; start < x.size(); start += piece, piece = piece * 3 % 97 + 1)
            run (bank, x.data() + start, (int) std::min (piece, x.size() - start), acc.data(), follow);

        // Exact equality on doubles: the builds must match the reference to the last bit, not
        // merely within a tolerance.
        EXPECT_EQ (acc, expected);
    }
}
} // namespace

TEST (BandPassBank, EveryBuildGivesTheSectionsOwnResults)
{
    expectEveryBuildMatches<32> (thirdOctaveCentreHz, kNumThirdOctaveBands, 1.0 / 4.32, SumOfSquares {});
    expectEveryBuildMatches<16> (maskingBandCentreHz, kNumMaskingBands, 1.0 / 2.9, PowerEnvelope { 0.995, 0.9995 });
}
