#pragma once

#include <QString>

class QWidget;

namespace fileops {

class TSpTBXDesktopAlert;

// Announces the end of an operation without taking the focus: a fading
// alert in the corner of the screen, owned by Owner, that frees itself
// once it has closed (a desktop notification where the window system lets
// no client place its windows). Answers the alert, for tests.
TSpTBXDesktopAlert *ShowOperationEndAlert(QWidget *Owner, const QString &Header, const QString &Text, bool IsError);

} // namespace fileops
