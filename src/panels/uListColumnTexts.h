#pragma once

#include <QString>

// The titles of the list columns every panel shows, also used by the
// archive and FTP handlers for their own columns and properties.
namespace panels {

// The language module replaces them at start-up.
extern QString QMListColName;
extern QString QMListColSize;
extern QString QMListColType;
extern QString QMListColModifDT;
extern QString QMListColLastDT;
extern QString QMListColCreatDT;
extern QString QMListColAttrs;

} // namespace panels
