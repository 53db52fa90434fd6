// FTeskuGen3dModel: one 3D generation model the service offers, with its polygon counts and its
// texture option.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

struct TESKUCORE_API FTeskuGen3dModel
{
	/** The model's id on the service, such as "meshy_6". */
	FString Id;
	/** The name shown to users. */
	FString DisplayName;
	FString Provider;
	/** The counts offered, in the service's order. */
	TArray<int32> PolygonCounts;
	/** The model's default count; 0 when it names none. */
	int32 DefaultPolygonCount = 0;
	/** The inputs it accepts ("text", "image", "multiview"). */
	TArray<FString> Sources;
	/** "texture_resolution" or "texture_quality"; empty when the model has no texture option. */
	FString TextureField;
	/** The option values offered, in the service's order. */
	TArray<FString> TextureOptions;
	/** The service's default option value. */
	FString DefaultTexture;

	/** The default count when it is offered, else the first offered, else 0. */
	int32 InitialPolygonCount() const;
	/** The default option when it is offered, else the first; empty without options. */
	FString InitialTexture() const;
	/** Any count but the model's own default, which a model without one never has. */
	bool IsCustomCount(int32 Count) const;
	/** A new object describing the model for panels and agents. */
	TSharedPtr<FJsonObject> ToJson() const;
};
