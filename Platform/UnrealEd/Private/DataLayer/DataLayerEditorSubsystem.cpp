/*
 * Finds, creates and fills the data layers of the world open in the editor. The subsystem reaches
 * them through the editor world's partition, so without an editor, a world or a partition the list
 * is empty and creation returns null. Layers are instances held in the partition's array, and each
 * keeps its own array of actors; finding the layers of one actor therefore means asking every
 * instance.
 */
#include "DataLayer/DataLayerEditorSubsystem.h"

#include <atomic>
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Testing/DataLayerTesting.h"
#include "UObject/PropertyTable.h"
#include "WorldPartition/DataLayer/DataLayerAsset.h"
#include "WorldPartition/DataLayer/DataLayerInstance.h"
#include "WorldPartition/WorldPartition.h"

IMPLEMENT_CLASS(UDataLayerEditorSubsystem)

namespace Tesku::Private::DataLayerEditor
{
	std::atomic<bool> GCreationFails{false};

	UWorldPartition* EditedPartition()
	{
		UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
		return World ? World->GetWorldPartition() : nullptr;
	}

	TArray<UDataLayerInstance*> InstancesOf(const UWorldPartition* Partition)
	{
		TArray<UDataLayerInstance*> Out;
		if (!Partition) { return Out; }
		for (UDataLayerInstance* Instance : Partition->DataLayerInstances)
		{
			// The array may hold null or destroyed entries, so callers get a filtered copy, which
			// they can keep while the partition's own array changes.
			if (Instance && IsValid(Instance)) { Out.Add(Instance); }
		}
		return Out;
	}
}

UDataLayerEditorSubsystem* UDataLayerEditorSubsystem::Get()
{
	return GEditor ? GEditor->GetEditorSubsystem<UDataLayerEditorSubsystem>() : nullptr;
}

TArray<UDataLayerInstance*> UDataLayerEditorSubsystem::GetAllDataLayers()
{
	return Tesku::Private::DataLayerEditor::InstancesOf(Tesku::Private::DataLayerEditor::EditedPartition());
}

UDataLayerInstance* UDataLayerEditorSubsystem::CreateDataLayerInstance(const FDataLayerCreationParameters& Parameters)
{
	using namespace Tesku::Private::DataLayerEditor;
	UWorldPartition* Partition = EditedPartition();
	if (!Partition || !Parameters.DataLayerAsset || GCreationFails.load()) { return nullptr; }
	// Modify comes before the Add so that an open transaction records the array without the new
	// instance, which is what undo brings back.
	Partition->Modify();
	const FName Name = MakeUniqueObjectName(Partition, UDataLayerInstance::StaticClass(), FName(*(TEXT("DataLayer_") + Parameters.DataLayerAsset->GetName())));
	UDataLayerInstance* Instance = NewObject<UDataLayerInstance>(Partition, Name, RF_Transactional);
	Instance->DataLayerAsset = Parameters.DataLayerAsset;
	Partition->DataLayerInstances.Add(Instance);
	return Instance;
}

bool UDataLayerEditorSubsystem::AddActorsToDataLayer(const TArray<AActor*>& Actors, UDataLayerInstance* DataLayerInstance)
{
	if (!DataLayerInstance) { return false; }
	bool bChanged = false;
	for (AActor* Actor : Actors)
	{
		// Actors already in the layer are passed over, so a result of true means at least one
		// actor was really added.
		if (!Actor || !IsValid(Actor) || DataLayerInstance->ContainsActor(Actor)) { continue; }
		// Recorded once, just before the first real addition; a call that adds nothing leaves no
		// undo record.
		if (!bChanged) { DataLayerInstance->Modify(); }
		DataLayerInstance->Actors.Add(Actor);
		bChanged = true;
	}
	return bChanged;
}

bool UDataLayerEditorSubsystem::AddActorToDataLayer(AActor* Actor, UDataLayerInstance* DataLayerInstance)
{
	return AddActorsToDataLayer({Actor}, DataLayerInstance);
}

void UE::Testing::SetDataLayerCreationFails(bool bFails)
{
	Tesku::Private::DataLayerEditor::GCreationFails = bFails;
}

TArray<UDataLayerInstance*> UE::Testing::DataLayersOfActor(const AActor* Actor)
{
	TArray<UDataLayerInstance*> Out;
	// The actor's own world is searched, which need not be the one open in the editor.
	const UWorld* World = Actor ? Actor->GetWorld() : nullptr;
	for (UDataLayerInstance* Instance : Tesku::Private::DataLayerEditor::InstancesOf(World ? World->GetWorldPartition() : nullptr))
	{
		if (Instance->ContainsActor(Actor)) { Out.Add(Instance); }
	}
	return Out;
}
