// What the Create page's presses send: the registry call's timeout and the small parameter
// objects several of them build.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace TeskuCreate
{
	/** A press waits this long for the game thread, as an agent's call does. */
	constexpr double PressTimeoutSeconds = 120.0;

	/** {Key: Value} with a string value. */
	inline TSharedRef<FJsonObject> OneFieldParams(const FString& Key, const FString& Value)
	{
		const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(Key, Value);
		return Params;
	}

	/** set_settings' {"values": {Key: Value}}. */
	inline TSharedRef<FJsonObject> SettingsParams(const FString& Key, const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedRef<FJsonObject> Values = MakeShared<FJsonObject>();
		Values->SetField(Key, Value);
		const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetObjectField(TEXT("values"), Values);
		return Params;
	}
}
