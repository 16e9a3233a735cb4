#include "panels/uCoverGlide.h"

#include <algorithm>
#include <cmath>

namespace panels {

namespace {

// Closer than this to its target a cover stops moving.
constexpr double RestDistance = 1e-3;
// A glide with less than this left to go for any cover moves none visibly.
constexpr double SpentGlide = 1e-6;

} // namespace

TCoverPlace TargetPlace(int Index, int Current)
{
    TCoverPlace place;
    place.nx = 2.0f * float(Index - Current);
    place.nr = Index < Current ? -SideCoverTurn : Index > Current ? SideCoverTurn : 0.0f;
    place.nz = Index == Current ? 1.0f : 0.0f;
    place.x = place.nx;
    place.r = place.nr;
    place.z = place.nz;
    return place;
}

void TCoverGlide::SetCurrent(int Value)
{
    if (Value != FCurrent)
        FGlides.push_back({FCurrent, Value, 1.0});
    FCurrent = Value;
}

void TCoverGlide::Settle()
{
    FGlides.clear();
}

void TCoverGlide::Step(int Steps)
{
    if (Steps <= 0)
        return;
    const double keep = std::pow(0.995, Steps);
    for (TGlide &glide : FGlides)
        glide.Left *= keep;
    std::erase_if(FGlides, [](const TGlide &Glide) { return Reach(Glide) * Glide.Left < SpentGlide; });
}

double TCoverGlide::Reach(const TGlide &Glide)
{
    return std::max(2.0 * std::abs(Glide.To - Glide.From), 2.0 * SideCoverTurn);
}

bool TCoverGlide::AtRest() const
{
    if (std::abs(Shift()) >= RestDistance)
        return false;
    double turnAndDepth = 0;
    for (const TGlide &glide : FGlides)
        turnAndDepth += 2.0 * SideCoverTurn * glide.Left;
    return turnAndDepth < RestDistance;
}

double TCoverGlide::Shift() const
{
    double shift = 0;
    for (const TGlide &glide : FGlides)
        shift += 2.0 * (glide.To - glide.From) * glide.Left;
    return shift;
}

// A cover keeps where it stood when the current cover changed: what its
// target moved by is added to the way it has still to go. Only the covers
// from the one current before to the one current after turn.
TCoverPlace TCoverGlide::Place(int Index) const
{
    TCoverPlace place = TargetPlace(Index, FCurrent);
    double r = place.nr, z = place.nz;
    for (const TGlide &glide : FGlides) {
        if (Index < std::min(glide.From, glide.To) || Index > std::max(glide.From, glide.To))
            continue;
        const TCoverPlace from = TargetPlace(Index, glide.From), to = TargetPlace(Index, glide.To);
        r += double(from.nr - to.nr) * glide.Left;
        z += double(from.nz - to.nz) * glide.Left;
    }
    place.x = float(place.nx + Shift());
    place.r = float(r);
    place.z = float(z);
    return place;
}

// x = 2 (Index - Current) + Shift.
std::pair<int, int> TCoverGlide::IndicesWithin(float Reach, int Count) const
{
    const double shift = Shift();
    const double first = std::ceil(FCurrent + (-double(Reach) - shift) / 2.0);
    const double last = std::floor(FCurrent + (double(Reach) - shift) / 2.0);
    if (Count <= 0 || last < 0 || first > Count - 1)
        return {0, -1};
    return {int(std::max(0.0, first)), int(std::min(double(Count - 1), last))};
}

} // namespace panels
