#pragma once

#include <string_view>

// Reference mask matchers as first written, for tests and fuzzing to hold
// the linear matchers against: recursive, and so exponential for some
// masks; only for short texts.
namespace testsupport {

// The filters' mask test.
inline bool RecursiveFilterMatch(std::u32string_view name, std::u32string_view mask)
{
    size_t n = 0;
    size_t m = 0;
    while (n < name.size() && m < mask.size() && mask[m] != U'*') {
        if (mask[m] != U'?' && mask[m] != name[n])
            return false;
        ++n;
        ++m;
    }
    if (n < name.size() && m == mask.size())
        return false;
    while (m < mask.size() && (mask[m] == U'*' || mask[m] == U'?'))
        ++m;
    if (n == name.size())
        return m == mask.size();
    if (m == mask.size())
        return true;
    for (size_t i = n; i < name.size(); ++i) {
        if (name[i] == mask[m] && RecursiveFilterMatch(name.substr(i + 1), mask.substr(m + 1)))
            return true;
    }
    return false;
}

// Plain wildcard matching: "?" exactly one character.
inline bool RecursiveGlobMatch(std::u32string_view name, std::u32string_view mask)
{
    if (mask.empty())
        return name.empty();
    if (mask[0] == U'*') {
        for (size_t skip = 0; skip <= name.size(); ++skip) {
            if (RecursiveGlobMatch(name.substr(skip), mask.substr(1)))
                return true;
        }
        return false;
    }
    return !name.empty() && (mask[0] == U'?' || mask[0] == name[0])
        && RecursiveGlobMatch(name.substr(1), mask.substr(1));
}

} // namespace testsupport
