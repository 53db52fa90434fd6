// The fixture of the editor suites: a project folder of its own, a freshly booted headless
// editor, and a picture of the editor world's level that undo must restore exactly.
#pragma once

#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/World.h"
#include "PackageProjectTest.h"
#include "Templates/Function.h"

class FEditorTest : public FPackageProjectTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	static UWorld* EditorWorld() { return GEditor->GetEditorWorldContext().World(); }
	/** Spawns a static mesh actor named as given in the editor world at the location. */
	static AActor* Spawn(const TCHAR* Name, const FVector& Location = FVector::ZeroVector);

	/**
	 * Every actor of the level in level order with its label, folder, location, parent and
	 * whether it is selected, then every live actor object in the level and the selection in
	 * order: two calls give equal text exactly when the level looks the same.
	 */
	static FString PictureOfLevel(UWorld* World);

	/** In a freshly booted editor: Arrange, then Change in one undo step; the level's pictures before and after that step. */
	static TPair<FString, FString> ChangeInOneStep(TFunctionRef<void()> Arrange, TFunctionRef<void()> Change);
};
