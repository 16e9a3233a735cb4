#pragma once

// Small guards that undo at the end of a scope what they did at its start,
// also when the scope is left by an exception.
namespace foundation {

// The hourglass while a long action runs.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// An update bracket (BeginUpdate ... EndUpdate) of a list host or view;
// nothing when there is none.
template <class TTarget>
class TUpdateScope {
public:
    explicit TUpdateScope(TTarget *Target)
        : FTarget(Target)
    {
        if (FTarget)
            FTarget->BeginUpdate();
    }
    ~TUpdateScope()
    {
        if (FTarget)
            FTarget->EndUpdate();
    }
    TUpdateScope(const TUpdateScope &) = delete;
    TUpdateScope &operator=(const TUpdateScope &) = delete;

private:
    TTarget *FTarget;
};

} // namespace foundation
