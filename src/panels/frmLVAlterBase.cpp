/*
 * Sets a starting size, which a derived constructor can replace.
 */
#include "panels/frmLVAlterBase.h"

namespace panels {

TfrmLVAlterBase::TfrmLVAlterBase(QWidget *AOwner)
    : QWidget(AOwner)
{
    resize(320, 240);
}

} // namespace panels
