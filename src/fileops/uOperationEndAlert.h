#pragma once

#include <QString>

class QWidget;

namespace fileops {

// Announces the end of an operation to the user without taking the focus:
// a header, a text and whether it is an error. Today a desktop notification
// over the session bus; nothing when there is no session bus.
void ShowOperationEndAlert(QWidget *owner, const QString &header, const QString &text, bool isError);

} // namespace fileops
