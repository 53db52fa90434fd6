// ALevelInstance: an actor that places a copy of another level (a kit) at its transform.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "LevelInstance/LevelInstanceInterface.h"

UCLASS()
class ENGINE_API ALevelInstance : public AActor, public ILevelInstanceInterface
{
	GENERATED_BODY()
	DECLARE_CLASS(ALevelInstance, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ALevelInstance() = default;
	explicit ALevelInstance(const FObjectInitializer& ObjectInitializer);

	const TSoftObjectPtr<UWorld>& GetWorldAsset() const override { return WorldAsset; }
	FString GetWorldAssetPackage() const override;
	bool SetWorldAsset(TSoftObjectPtr<UWorld> InWorldAsset) override;

	TSoftObjectPtr<UWorld> WorldAsset;
};
