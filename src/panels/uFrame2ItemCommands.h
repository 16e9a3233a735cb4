#pragma once

#include <QString>

// Helpers of the panel frame's item commands, whose TFrame2 members are
// defined in uFrame2ItemCommands.cpp.
namespace panels {

// Whether a name mask of the filter selects anything: one made only of
// "*" (and a lone ".") lets every name through.
bool MaskFiltersNames(const QString &Mask);

} // namespace panels
