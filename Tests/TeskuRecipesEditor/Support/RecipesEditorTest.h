// The fixture of the recipes editor suites: a project and a plug-in content folder of their own
// (/Game and /Tesku), a headless editor, and an empty command registry.
#pragma once

#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "TempFolder.h"

class FRecipesEditorTest : public testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	/** The folder /Tesku is mounted on. */
	FString PluginContentDir() const;
	/** A file written under the test's own folder (parents made); answers its full path. */
	FString WriteFile(const FString& Relative, const TArray<uint8>& Bytes) const;
	FString WriteText(const FString& Relative, const FString& Text) const;

	FTempFolder Project;
};
