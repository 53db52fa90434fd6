// FTeskuSettingsTable: the one list of settings that agents and panels change by name — the Create
// options, the project's import policy and the credit display. It describes, validates and routes;
// the values live in the generate service and the settings objects. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuSettingDef.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;

struct TESKUCORE_API FTeskuSettingsTable
{
	/** Adds the built-in settings unless "generate_model" is already there. */
	static void RegisterDefaults();
	/** Replaces any entry of the same name (any letter case) and appends the new one. */
	static void Add(FTeskuSettingDef Def);
	/** The entry of that name (any letter case), or null. */
	static const FTeskuSettingDef* Find(const FString& Name);
	/** Every entry, in order. */
	static const TArray<FTeskuSettingDef>& All();

	/** The value made fit for the setting, or an "invalid_setting" error with the reason. No value
	 *  changes its JSON type on the way. */
	static TValueOrError<TSharedPtr<FJsonValue>, FTeskuError> Coerce(const FTeskuSettingDef& Def, const TSharedPtr<FJsonValue>& Value);
	/** One object per setting: name, type, label, description, group, value, and choices or range. */
	static TArray<TSharedPtr<FJsonValue>> Describe();
	/** Every setting's name with its current value. */
	static TSharedPtr<FJsonObject> Values();
	/** Checks every member first and applies them only when all pass; answers {"applied": the
	 *  names written and saved, sorted, "settings": the values after}, with "failed" naming any
	 *  whose save failed (those keep their old value). */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> SetValues(const TSharedPtr<FJsonObject>& Values);

	FTeskuSettingsTable& operator=(const FTeskuSettingsTable&) { return *this; }
	FTeskuSettingsTable& operator=(FTeskuSettingsTable&&) { return *this; }
};
