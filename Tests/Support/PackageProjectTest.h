// A fixture for suites that make and load packages: a project folder of its own, and no package
// or in-memory package left over between tests.
#pragma once

#include <gtest/gtest.h>
#include "TempFolder.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

class FPackageProjectTest : public testing::Test
{
protected:
	void SetUp() override
	{
		UE::Testing::SetProjectDir(Project.Path());
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
	}

	void TearDown() override
	{
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
		UE::Testing::ResetProjectDir();
	}

	FTempFolder Project;
};
