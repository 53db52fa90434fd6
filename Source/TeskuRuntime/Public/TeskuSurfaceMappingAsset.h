// UTeskuSurfaceMappingAsset: maps the service's material classes (and substrates) to the project's
// physical surface types or shared physical materials.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "TeskuSurfaceMappingAsset.generated.h"

UCLASS(BlueprintType)
class TESKURUNTIME_API UTeskuSurfaceMappingAsset : public UDataAsset
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuSurfaceMappingAsset, UDataAsset, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntime"), TESKURUNTIME_API)

public:
	UTeskuSurfaceMappingAsset() = default;
};
