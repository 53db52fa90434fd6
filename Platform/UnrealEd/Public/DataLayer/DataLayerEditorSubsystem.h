// UDataLayerEditorSubsystem: the editor's Data Layers of the edited level: listing them, making an
// instance for a Data Layer asset, and putting actors into one (recorded for undo).
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/EditorSubsystem.h"
#include "UObject/ObjectPtr.h"

class AActor;
class AWorldDataLayers;
class UDataLayerAsset;
class UDataLayerInstance;
class UWorld;

/** What a new Data Layer instance is made from. */
struct UNREALED_API FDataLayerCreationParameters
{
	TObjectPtr<UDataLayerAsset> DataLayerAsset;
	/** Where the instance goes; null for the edited level's own. */
	AWorldDataLayers* WorldDataLayers = nullptr;
	bool bIsPrivate = false;
};

UCLASS()
class UNREALED_API UDataLayerEditorSubsystem : public UEditorSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UDataLayerEditorSubsystem, UEditorSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UDataLayerEditorSubsystem() = default;
	explicit UDataLayerEditorSubsystem(const FObjectInitializer& ObjectInitializer) : UEditorSubsystem(ObjectInitializer) {}

	/** The editor's subsystem, or null without an editor. */
	static UDataLayerEditorSubsystem* Get();

	/** The edited level's Data Layer instances, in creation order; none in a level without World Partition. */
	TArray<UDataLayerInstance*> GetAllDataLayers();
	/** A new instance in the edited level for the parameters' asset; null without World Partition or an asset. */
	UDataLayerInstance* CreateDataLayerInstance(const FDataLayerCreationParameters& Parameters);
	/** True when any of the actors was not in the layer yet. */
	bool AddActorsToDataLayer(const TArray<AActor*>& Actors, UDataLayerInstance* DataLayerInstance);
	bool AddActorToDataLayer(AActor* Actor, UDataLayerInstance* DataLayerInstance);
};
