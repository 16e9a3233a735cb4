/*
 * Pushes the wait cursor on Qt's override stack and pops it again, so guards can nest.
 */
#include "foundation/uScopeGuards.h"

#include <QCursor>
#include <QGuiApplication>

namespace foundation {

TWaitCursor::TWaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace foundation
