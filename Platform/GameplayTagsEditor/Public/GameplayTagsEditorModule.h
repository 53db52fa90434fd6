// IGameplayTagsEditorModule: the editor's module of gameplay tags, which adds new tags to the
// project's tag source files.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class GAMEPLAYTAGSEDITOR_API IGameplayTagsEditorModule : public IModuleInterface
{
public:
	/** The module, loaded on demand. */
	static IGameplayTagsEditorModule& Get();
	static bool IsAvailable();

	// Adds the tag to the tag source file (a Config/Tags/*.ini by its file name, or
	// DefaultGameplayTags.ini when none is given) as the engine writes it, and reads the tags again.
	// False for a tag that is no valid tag string or a file that cannot be written; true, writing
	// nothing, for a tag the project already has.
	virtual bool AddNewGameplayTagToINI(const FString& NewTag, const FString& Comment = FString(), FName TagSourceName = FName(),
		bool bIsRestrictedTag = false, bool bAllowNonRestrictedChildren = true) = 0;
};
