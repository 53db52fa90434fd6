/*
 * Finds a world's partition among its inner objects and answers for data layers: what they are
 * called and which actors they hold.
 */
#include "WorldPartition/WorldPartition.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectHash.h"
#include "WorldPartition/DataLayer/DataLayerAsset.h"
#include "WorldPartition/DataLayer/DataLayerInstance.h"

IMPLEMENT_CLASS(UWorldPartition, Class.Property(TEXT("DataLayerInstances"), &ThisClass::DataLayerInstances);)
IMPLEMENT_CLASS(UDataLayerAsset)
IMPLEMENT_CLASS(UDataLayerInstance,
	Class.Property(TEXT("DataLayerAsset"), &ThisClass::DataLayerAsset);
	Class.Property(TEXT("Actors"), &ThisClass::Actors);
)

UWorldPartition* UWorld::GetWorldPartition() const
{
	TArray<UObject*> Inner;
	GetObjectsWithOuter(this, Inner, false);
	for (UObject* Object : Inner)
	{
		// A partition marked as garbage is passed over, and the search goes on.
		if (UWorldPartition* Partition = Cast<UWorldPartition>(Object); Partition && IsValid(Partition)) { return Partition; }
	}
	return nullptr;
}

FString UDataLayerInstance::GetDataLayerShortName() const
{
	// A layer without an asset answers with its own object name.
	return DataLayerAsset ? DataLayerAsset->GetName() : GetName();
}

FString UDataLayerInstance::GetDataLayerFullName() const
{
	return DataLayerAsset ? DataLayerAsset->GetPathName() : GetPathName();
}

bool UDataLayerInstance::ContainsActor(const AActor* Actor) const
{
	// Unlike GetActors, this does not filter out garbage, so a destroyed actor still listed counts
	// as contained.
	return Actor && Actors.Contains(Actor);
}

TArray<AActor*> UDataLayerInstance::GetActors() const
{
	TArray<AActor*> Out;
	for (AActor* Actor : Actors)
	{
		// Entries that are null or marked as garbage are left out, so the result may be shorter
		// than Actors.
		if (Actor && IsValid(Actor)) { Out.Add(Actor); }
	}
	return Out;
}
