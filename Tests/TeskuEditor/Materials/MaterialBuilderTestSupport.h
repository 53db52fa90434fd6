// The fixture of the material builder suites: a project of its own with the plug-in's content
// mounted in it, a fresh headless editor, and the project settings as they ship.
#pragma once

#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "TempFolder.h"

class UTexture2D;

class FMaterialBuilderTest : public testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	/** The folder the plug-in's /Tesku/ content is mounted from. */
	FString PluginContentDir() const;
	/** A one-pixel texture made by hand under /Game/Textures. */
	UTexture2D* HandTexture(const TCHAR* Name);

	FTempFolder Project;
	TArray<FString> Warnings;
};
