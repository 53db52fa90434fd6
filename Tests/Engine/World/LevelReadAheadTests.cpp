// A level read on a worker (its records read ahead there) loads as the same level read in place:
// actors, their components, the references between them and to mesh and material assets, and the
// warnings of a reference to an asset that is gone, in the same order.
#include "Components/StaticMeshComponent.h"
#include "Engine/AttachmentRules.h"
#include "Engine/EngineContent.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "PackageLoadDescription.h"
#include "UObject/PackageSummary.h"
#include "WorldTestSupport.h"

using FLevelReadAheadTest = FWorldTest;

// Builds a small map for each case, saves it with its assets, and hands it to
// ExpectWorkerLoadAsInPlace along with a check of the loaded level. The cases vary what the
// records refer to: a parent actor, an owner, a material, or a mesh whose file has been deleted.
// The check finds the actors by their place in the level's list, so it relies on the spawn order
// and on which mesh each actor was given. Packages are unloaded after each case.
TEST_F(FLevelReadAheadTest, ALevelReadOnAWorkerLoadsAsInPlace)
{
	enum class ECase { MeshesAndAttachments, OwnersAndMaterials, MeshGone };
	struct FCase
	{
		const char* Name;
		ECase Kind;
		int32 Actors;
	};
	const FCase Cases[] = {
		{"actors with an engine mesh and one of the project, attached in a chain", ECase::MeshesAndAttachments, 4},
		{"actors owning each other, with a material of the project on their meshes", ECase::OwnersAndMaterials, 3},
		{"a mesh of the project whose package is gone", ECase::MeshGone, 2},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString MapName = FString::Printf(TEXT("/Game/ReadAhead/Map%d"), Index);
		// The increment sits in the second name, so both names of a case carry the same number,
		// such as Map0 and SM_Box0, and the next case gets new ones.
		const FString MeshName = FString::Printf(TEXT("/Game/ReadAhead/SM_Box%d"), Index++);
		UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube")));
		ASSERT_NE(Cube, nullptr);
		UStaticMesh* Box = NewBoxMesh(*MeshName);
		// Null in the other cases, which then skip both assigning and saving a material.
		UWorldTestMaterial* Material = Case.Kind == ECase::OwnersAndMaterials ? NewMaterial(TEXT("/Game/ReadAhead/M_Paint")) : nullptr;
		UWorld* World = NewMap(*MapName);
		TArray<AStaticMeshActor*> Actors;
		for (int32 At = 0; At < Case.Actors; ++At)
		{
			AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector(At * 150.0, 0.0, 10.0), FRotator(0, At * 30, 0));
			// Even actors get the project's box and odd ones the engine's cube, so the first
			// actor's mesh can go missing while the second's stays.
			Actor->GetStaticMeshComponent()->SetStaticMesh(At % 2 == 0 ? Box : Cube);
			Actor->SetActorLabel(FString::Printf(TEXT("Actor %d"), At));
			if (Material) { Actor->GetStaticMeshComponent()->SetMaterial(0, Material); }
			if (!Actors.IsEmpty())
			{
				// Each actor hangs from the one before it, which makes a chain; owners below all
				// point to the first actor instead.
				if (Case.Kind == ECase::MeshesAndAttachments) { Actor->AttachToActor(Actors.Last(), FAttachmentTransformRules::KeepWorldTransform); }
				if (Case.Kind == ECase::OwnersAndMaterials) { Actor->SetOwner(Actors[0]); }
			}
			Actors.Add(Actor);
		}
		if (Material) { ASSERT_TRUE(SaveAsset(Material)); }
		ASSERT_TRUE(SaveAsset(Box));
		ASSERT_TRUE(SaveAsset(World));
		// Deleted only after the map is saved, so the map still names a mesh that can no longer be
		// loaded.
		if (Case.Kind == ECase::MeshGone) { ASSERT_TRUE(UE::CoreUObject::DeletePackageFile(MeshName)); }

		// A failed ASSERT in this lambda leaves only the lambda, not the whole test.
		ExpectWorkerLoadAsInPlace(MapName, [&](UPackage* Package, const FLogCapture& Log) {
			const UWorld* Loaded = FindObject<UWorld>(Package, *FPackageName::GetShortName(MapName));
			ASSERT_NE(Loaded, nullptr);
			// The world settings are the level's first actor.
			ASSERT_EQ(Loaded->PersistentLevel->Actors.Num(), Case.Actors + 1);
			const AStaticMeshActor* First = Cast<AStaticMeshActor>(Loaded->PersistentLevel->Actors[1]);
			const AStaticMeshActor* Second = Cast<AStaticMeshActor>(Loaded->PersistentLevel->Actors[2]);
			ASSERT_NE(First, nullptr);
			ASSERT_NE(Second, nullptr);
			EXPECT_NE(Second->GetStaticMeshComponent()->GetStaticMesh(), nullptr) << "the engine's cube";
			// Compares two truths: the mesh must be there in the other cases and must be null when
			// its package is gone.
			EXPECT_EQ(First->GetStaticMeshComponent()->GetStaticMesh() != nullptr, Case.Kind != ECase::MeshGone);
			if (Case.Kind == ECase::MeshesAndAttachments) { EXPECT_EQ(Second->GetAttachParentActor(), First); }
			if (Case.Kind == ECase::OwnersAndMaterials) { EXPECT_EQ(Second->GetOwner(), First); }
			if (Case.Kind == ECase::MeshGone) { EXPECT_TRUE(Log.Contains(TEXT("which is missing; it is read as None"))); }
		});
		UE::Testing::UnloadPackages();
	}
}
