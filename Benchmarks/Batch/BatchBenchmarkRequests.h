// The batch requests the batch benchmarks submit: scene items with one prompt and no review gates,
// optionally all waiting for the first.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace BatchBenchmark
{
	/** Count scene items "item-0", ...; with bChained every item after the first depends on it. */
	inline TSharedPtr<FJsonObject> SceneRequest(int32 Count, bool bChained = false)
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			TSharedPtr<FJsonObject> Item = MakeShared<FJsonObject>();
			Item->SetStringField(TEXT("key"), FString::Printf(TEXT("item-%d"), Index));
			Item->SetStringField(TEXT("pipeline"), TEXT("scene_asset"));
			Item->SetStringField(TEXT("prompt"), TEXT("a weathered oak chair with a woven seat, studio light"));
			// No review gates: the runs go on to the end without a person.
			Item->SetArrayField(TEXT("review"), {});
			if (bChained && Index > 0) { Item->SetArrayField(TEXT("depends_on"), {MakeShared<FJsonValueString>(TEXT("item-0"))}); }
			Items.Add(MakeShared<FJsonValueObject>(Item));
		}
		TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetArrayField(TEXT("items"), Items);
		return Body;
	}
}
