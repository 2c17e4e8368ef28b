#pragma once
// The former name of GuiTestBase, for tests not yet moved onto it: their
// own init() calls resetRecords() where GuiTestBase's init() now does it.

#include "GuiTestBase.h"

class WindowTest : public GuiTestBase {
protected:
    void resetRecords() { GuiTestBase::init(); }
};
