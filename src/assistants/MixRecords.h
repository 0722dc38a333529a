#pragma once

class MorvProcessor;

// What the mix assistant measured of one instance, and what it proposes for it.
struct TrackSnapshot
{
};

struct MixProposalEntry
{
};

// The registry's record of one instance after a mix analysis.
struct MixResultEntry
{
    MorvProcessor* processor = nullptr;
    TrackSnapshot snapshot;
    MixProposalEntry result;
};
