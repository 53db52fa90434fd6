// Test seams of the object system: edits as the details view makes them, and fresh class
// default objects.
#pragma once

#include "CoreMinimal.h"

class UClass;
class UObject;
class UPackage;

namespace UE::Testing
{
	enum class EEditSave : uint8
	{
		/** Only the edit and its events. */
		None,
		/** Then saved as the settings editor saves: the default config file for default-config classes, else SaveConfig. */
		AsSettingsEditor,
	};

	/**
	 * Edits one property as the details view does: the text is read as the property's value
	 * ("McpPort", "ParameterNames.BaseColor", "StylePresets[0].Name"), numbers are clamped to
	 * their ClampMin/ClampMax metadata; PreEditChange and PostEditChangeProperty run with the
	 * edited property and the object's member property. False (nothing changed, no PostEditChangeProperty) when
	 * the path names no property or the text does not fit it (PreEditChange may have run).
	 */
	COREUOBJECT_API bool SimulatePropertyEdit(UObject* Object, const FString& PropertyPath, const FString& ValueText, EEditSave Save = EEditSave::None);

	/** Deletes the class default object; the next GetDefault makes a new one from the constructor and the config files. Old pointers to it dangle. */
	COREUOBJECT_API void RecreateDefaultObject(UClass* Class);

	/**
	 * Unloads packages as a fresh process would find them: each package given (every package but
	 * the transient one when none is given) and everything inside it becomes garbage and is
	 * collected, unless something still holds it.
	 */
	COREUOBJECT_API void UnloadPackages(const TArray<UPackage*>& Packages = TArray<UPackage*>());
	/** Forgets every document saved to /Temp. */
	COREUOBJECT_API void ResetInMemoryPackages();
}
