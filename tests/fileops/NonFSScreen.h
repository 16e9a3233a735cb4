#pragma once

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/uNonFSScreen.h"

#include <gtest/gtest.h>

// The archive engine's windows, registered before the first test as the
// program registers them at start-up, for a test that drives them.
namespace fixtures {

class TNonFSScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override { fileops::RegisterNonFSScreen(); }
};

inline ::testing::Environment *const NonFSScreen = ::testing::AddGlobalTestEnvironment(new TNonFSScreenEnvironment);

} // namespace fixtures
