// UUsdAssetUserData: what the USD importer records on every asset it makes: the prims it came from.
#pragma once

#include "CoreMinimal.h"
#include "Engine/AssetUserData.h"

UCLASS()
class USDCLASSES_API UUsdAssetUserData : public UAssetUserData
{
	GENERATED_BODY()
	DECLARE_CLASS(UUsdAssetUserData, UAssetUserData, CLASS_None, CASTCLASS_None, TEXT("/Script/USDClasses"), USDCLASSES_API)

public:
	UUsdAssetUserData() = default;
	explicit UUsdAssetUserData(const FObjectInitializer& ObjectInitializer) : UAssetUserData(ObjectInitializer) {}

	/** The path of each prim the asset was made from, in the order the importer took them. */
	UPROPERTY(EditAnywhere, Category = "USD")
	TArray<FString> PrimPaths;
};
