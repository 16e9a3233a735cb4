/*
 * Defines the default English column titles as writable globals, so a reader gets whatever text
 * was assigned to them last.
 */
#include "panels/uListColumnTexts.h"

namespace panels {

QString QMListColName = QStringLiteral("Name");
QString QMListColSize = QStringLiteral("Size");
QString QMListColType = QStringLiteral("Type");
QString QMListColModifDT = QStringLiteral("Modification date");
QString QMListColLastDT = QStringLiteral("Last accessed date");
QString QMListColCreatDT = QStringLiteral("Creation date");
QString QMListColAttrs = QStringLiteral("Attributes");

} // namespace panels
