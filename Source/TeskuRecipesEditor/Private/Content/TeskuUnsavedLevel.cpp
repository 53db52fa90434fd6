/*
 * Names the first map package with unsaved changes, or gives an empty string when none has.
 */
#include "Content/TeskuUnsavedLevel.h"

#include "EditorLoadingAndSavingUtils.h"
#include "UObject/Package.h"

namespace TeskuRecipeContent
{
	FString FindUnsavedLevel()
	{
		TArray<UPackage*> Dirty;
		UEditorLoadingAndSavingUtils::GetDirtyMapPackages(Dirty);
		return Dirty.IsEmpty() ? FString() : Dirty[0]->GetName();
	}
}
