#pragma once

#include <utility>
#include <vector>

// Where the covers of the cover-flow scene stand while they glide. Every
// cover's target follows from its index and the current cover's; the way
// still to go is the sum of one glide per change of the current cover,
// each shrinking by 0.995 per step for every cover alike. So a step costs
// the number of glides under way and a cover's place is computed when it
// is asked for, whatever the number of covers.
namespace panels {

// The turn of the side covers: 65 degrees.
inline constexpr float SideCoverTurn = 1.1344640f;

// One cover's horizontal position, turn about the vertical axis (radians)
// and depth factor, and their targets.
struct TCoverPlace {
    float x = 0, r = 0, z = 0;
    float nx = 0, nr = 0, nz = 0;
};

// The target of the cover at Index for the current one: the current one in
// the middle and in front, the others two units apart and turned towards it.
TCoverPlace TargetPlace(int Index, int Current);

class TCoverGlide {
public:
    int Current() const { return FCurrent; }
    // The covers start gliding from where they stand towards their places
    // for the new current cover.
    void SetCurrent(int Value);
    // Every cover stands at its target at once.
    void Settle();
    // Steps milliseconds of gliding: each step moves every value 0.5 % of
    // the way to its target.
    void Step(int Steps);
    // Every cover is closer than a thousandth to its target.
    bool AtRest() const;
    TCoverPlace Place(int Index) const;
    // The first and last index whose horizontal position lies within Reach
    // of the middle, clamped to 0..Count-1; First > Last when none does.
    std::pair<int, int> IndicesWithin(float Reach, int Count) const;

private:
    // The change from the current cover From to To, with the share of the
    // way between their places still to go.
    struct TGlide {
        int From = 0;
        int To = 0;
        double Left = 1;
    };
    // The horizontal way still to go, the same for every cover.
    double Shift() const;
    // The most any cover still has to go for a glide.
    static double Reach(const TGlide &Glide);

    int FCurrent = 0;
    std::vector<TGlide> FGlides;
};

} // namespace panels
