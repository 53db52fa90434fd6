// UTeskuBuildRecipeContentCommandlet: builds the recipe content into the plug-in from a source
// folder (-run=TeskuBuildRecipeContent source=DIR), in a headless editor, and prints the report.
#pragma once

#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "TeskuBuildRecipeContentCommandlet.generated.h"

UCLASS()
class TESKURECIPESEDITOR_API UTeskuBuildRecipeContentCommandlet : public UCommandlet
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuBuildRecipeContentCommandlet, UCommandlet, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipesEditor"),
		TESKURECIPESEDITOR_API)

public:
	UTeskuBuildRecipeContentCommandlet();

	/** 0 when the report says ok, 1 when it does not, 2 without a source folder. */
	int32 Main(const FString& Params) override;
};
