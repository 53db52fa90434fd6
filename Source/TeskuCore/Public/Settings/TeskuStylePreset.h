// FTeskuStylePreset: one of the project's own prompt styles, listed in the Style menu.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "TeskuStylePreset.generated.h"

USTRUCT(BlueprintType)
struct TESKUCORE_API FTeskuStylePreset
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuStylePreset)

	/** The preset's name in the Style menu. */
	UPROPERTY(EditAnywhere, Category = "Style")
	FString Name;

	/** The words added to the end of the prompt, such as "weathered, scuffed edges, faded paint". */
	UPROPERTY(EditAnywhere, Category = "Style", meta = (MultiLine = true))
	FString Text;
};
