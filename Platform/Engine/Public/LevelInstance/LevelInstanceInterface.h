// ILevelInstanceInterface: what a placed level instance answers, whatever actor class carries it.
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPtr.h"

class UWorld;

class ENGINE_API ILevelInstanceInterface
{
public:
	virtual ~ILevelInstanceInterface() = default;
	/** The level the instance shows. */
	virtual const TSoftObjectPtr<UWorld>& GetWorldAsset() const = 0;
	virtual FString GetWorldAssetPackage() const = 0;
	virtual bool SetWorldAsset(TSoftObjectPtr<UWorld> InWorldAsset) = 0;
};
