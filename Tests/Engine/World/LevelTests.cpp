// Levels: spawning, destroying, iteration, attachment and a level that survives save and reload.
#include "Components/BoxComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "EngineUtils.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "WorldTestSupport.h"

using FLevelTest = FWorldTest;

// Builds small worlds through the same calls an editor would use and checks what the level, its
// actors and their components report back. The level's actor list is the shared state: spawning
// adds to it, destroying takes an actor out of iteration, and the world settings hold its first
// place. Attachment links root components, so moving or destroying one actor is checked through
// the places of the others. The last test puts labels, tags, components and references into one
// map, saves it, unloads everything and compares the map read back from disk.
TEST_F(FLevelTest, ANewWorldHasItsLevelAndSettingsAndSpawnsInOrder)
{
	UWorld* World = NewMap(TEXT("/Game/Maps/Spawn"));
	ASSERT_NE(World, nullptr);
	EXPECT_EQ(World->GetMapName(), TEXT("Spawn"));
	EXPECT_TRUE(World->GetPackage()->ContainsMap());
	ASSERT_NE(World->GetWorldSettings(), nullptr);
	EXPECT_EQ(World->PersistentLevel->Actors[0], World->GetWorldSettings());

	FActorSpawnParameters Named;
	Named.Name = TEXT("Chair");
	AStaticMeshActor* Chair = World->SpawnActor<AStaticMeshActor>(FVector(10, 20, 30), FRotator(0, 90, 0), Named);
	ASSERT_NE(Chair, nullptr);
	EXPECT_EQ(Chair->GetWorld(), World);
	EXPECT_TRUE(Chair->HasAnyFlags(RF_Transactional));
	EXPECT_TRUE(Chair->GetStaticMeshComponent()->HasAnyFlags(RF_Transactional));
	EXPECT_EQ(Chair->GetRootComponent(), Chair->GetStaticMeshComponent()) << "the actor's own component, not its class default's";
	EXPECT_TRUE(Chair->GetStaticMeshComponent()->IsRegistered());
	EXPECT_TRUE(Chair->GetActorLocation().Equals(FVector(10, 20, 30)));
	// Named still asks for Chair, and by default a name already in use makes the spawn fail
	// instead of picking another.
	EXPECT_EQ(World->SpawnActor<AStaticMeshActor>(Named), nullptr) << "a taken name is refused";
	// In this mode the name is only a wish, so the spawn succeeds under a different one.
	Named.NameMode = ESpawnActorNameMode::Requested;
	AStaticMeshActor* Second = World->SpawnActor<AStaticMeshActor>(Named);
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(Second->GetFName(), Chair->GetFName());
	EXPECT_EQ(World->SpawnActor(UStaticMesh::StaticClass()), nullptr) << "only actors are spawned";

	AStaticMeshActor* Third = World->SpawnActor<AStaticMeshActor>();
	EXPECT_TRUE(World->DestroyActor(Second));
	TArray<AActor*> Seen;
	for (TActorIterator<AStaticMeshActor> It(World); It; ++It) { Seen.Add(*It); }
	EXPECT_EQ(Seen, TArray<AActor*>({Chair, Third})) << "level order, the destroyed one left out";

	// Destroying while iterating skips what was destroyed.
	Seen.Reset();
	// Runs over all actors, the world settings included. Chair comes before Third in level order,
	// so Third is destroyed before the iterator reaches it and must be passed over.
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		Seen.Add(*It);
		if (*It == Chair) { World->DestroyActor(Third); }
	}
	EXPECT_FALSE(Seen.Contains(Third));
}

TEST_F(FLevelTest, LabelsFoldersAndHiddenFlagsFollowTheEngine)
{
	UWorld* World = NewMap(TEXT("/Game/Maps/Labels"));
	AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>();
	// Passing false asks for the label without making one; the second call may create it. The
	// check fails only if both come back empty.
	EXPECT_FALSE(Actor->GetActorLabel(false).IsEmpty() && Actor->GetActorLabel().IsEmpty());
	EXPECT_TRUE(Actor->GetActorLabel().StartsWith(TEXT("StaticMeshActor")));
	Actor->SetActorLabel(TEXT("  Lamp  "));
	// Spaces at both ends are trimmed when the label is set.
	EXPECT_EQ(Actor->GetActorLabel(), TEXT("Lamp"));
	Actor->SetFolderPath(TEXT("Props/Lights"));
	EXPECT_EQ(Actor->GetFolderPath(), FName(TEXT("Props/Lights")));
	Actor->SetIsTemporarilyHiddenInEditor(true);
	EXPECT_TRUE(Actor->IsTemporarilyHiddenInEditor());
	// Hiding in the editor shows up here too, while hiding in the game is a separate flag set
	// below.
	EXPECT_TRUE(Actor->IsHiddenEd());
	Actor->SetActorHiddenInGame(true);
	EXPECT_TRUE(Actor->IsHidden());
	EXPECT_TRUE(Actor->IsListedInSceneOutliner());
	EXPECT_FALSE(World->GetWorldSettings()->IsHidden());
}

// Uses a chain of A, B and C. All attachments keep world transforms, so the expected places follow
// from the spawn points by plain subtraction.
TEST_F(FLevelTest, AttachmentRefusesCyclesAndADestroyedParentLeavesItsChildrenInPlace)
{
	UWorld* World = NewMap(TEXT("/Game/Maps/Attach"));
	AStaticMeshActor* A = World->SpawnActor<AStaticMeshActor>(FVector(100, 0, 0), FRotator::ZeroRotator);
	AStaticMeshActor* B = World->SpawnActor<AStaticMeshActor>(FVector(100, 50, 0), FRotator::ZeroRotator);
	AStaticMeshActor* C = World->SpawnActor<AStaticMeshActor>(FVector(0, 0, 10), FRotator::ZeroRotator);
	ASSERT_TRUE(B->AttachToActor(A, FAttachmentTransformRules::KeepWorldTransform));
	ASSERT_TRUE(C->AttachToActor(B, FAttachmentTransformRules::KeepWorldTransform));
	// C already hangs from A by way of B, so accepting this would close a loop with no root.
	EXPECT_FALSE(A->AttachToActor(C, FAttachmentTransformRules::KeepWorldTransform)) << "a cycle";
	EXPECT_FALSE(A->AttachToActor(A, FAttachmentTransformRules::KeepWorldTransform));
	EXPECT_EQ(A->GetAttachParentActor(), nullptr);
	TArray<AActor*> Attached;
	// The two flags empty the array first and include children of children, which brings in C
	// after B.
	A->GetAttachedActors(Attached, true, true);
	EXPECT_EQ(Attached, TArray<AActor*>({B, C}));
	// B at (100, 50, 0) less A at (100, 0, 0).
	EXPECT_TRUE(B->GetRootComponent()->GetRelativeLocation().Equals(FVector(0, 50, 0)));

	A->SetActorLocation(FVector(200, 0, 0));
	// A moved 100 along X, and C, two links down, moved with it from 0 to 100.
	EXPECT_TRUE(C->GetActorLocation().Equals(FVector(100, 0, 10))) << "children move with their parent";

	ASSERT_TRUE(World->DestroyActor(B));
	EXPECT_EQ(C->GetAttachParentActor(), nullptr);
	EXPECT_TRUE(C->GetActorLocation().Equals(FVector(100, 0, 10))) << "a detached child stays where it was";
	// The destroyed actor must also leave its parent's list, or A would keep a link to a dead
	// component.
	EXPECT_TRUE(A->GetRootComponent()->GetAttachChildren().IsEmpty());
	// Destroying marks the object as invalid; its memory stays readable until garbage collection,
	// so the pointer can still be tested.
	EXPECT_FALSE(IsValid(B));
}

TEST_F(FLevelTest, ALevelSurvivesSaveAndReloadUnchanged)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Box"));
	UWorldTestMaterial* Red = NewMaterial(TEXT("/Game/Props/M_Red"));
	ASSERT_TRUE(SaveAsset(Mesh));
	ASSERT_TRUE(SaveAsset(Red));

	UWorld* World = NewMap(TEXT("/Game/Maps/Room"));
	FActorSpawnParameters Params;
	Params.Name = TEXT("Table");
	AStaticMeshActor* Table = World->SpawnActor<AStaticMeshActor>(FVector(100, 0, 0), FRotator(0, 45, 0), Params);
	Table->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	Table->GetStaticMeshComponent()->SetMaterial(0, Red);
	Table->SetActorScale3D(FVector(2, 1, 0.5));
	Table->SetActorLabel(TEXT("Dining table"));
	Table->SetFolderPath(TEXT("Furniture"));
	Table->Tags = {TEXT("Wood"), TEXT("Heavy")};
	// A component added to this one actor and not by its class, so the file must record it in
	// full: its extent, its parent and its offset.
	UBoxComponent* Trigger = NewObject<UBoxComponent>(Table, TEXT("Trigger"));
	Trigger->SetBoxExtent(FVector(10, 20, 30));
	Trigger->AttachToComponent(Table->GetRootComponent(), FAttachmentTransformRules::KeepRelativeTransform);
	Trigger->SetRelativeLocation(FVector(0, 0, 50));
	// Lists the component among the actor's instance components, where the reloaded table is
	// searched for it.
	Table->AddInstanceComponent(Trigger);
	Trigger->RegisterComponent();
	// The name must change before the parameters are used again, since Table is now taken.
	Params.Name = TEXT("Vase");
	AStaticMeshActor* Vase = World->SpawnActor<AStaticMeshActor>(Params);
	// Takes the table's location and rotation but keeps the vase's own scale.
	Vase->AttachToActor(Table, FAttachmentTransformRules::SnapToTargetNotIncludingScale);
	// The offset is in the table's space, whose Z scale is 0.5, so 80 puts the vase 40 above the
	// table's origin, at (100, 0, 40) in the world.
	Vase->SetActorRelativeLocation(FVector(0, 0, 80));
	Vase->SetIsTemporarilyHiddenInEditor(true);
	// Taken by value before the unload, to compare with the transform worked out again from the
	// saved relative one.
	const FTransform VaseWorld = Vase->GetActorTransform();
	const FBox TableBox = Table->GetComponentsBoundingBox(true);
	ASSERT_TRUE(SaveAsset(World));
	EXPECT_TRUE(FPaths::FileExists(Project.Path() / TEXT("Content/Maps/Room.umap")));

	UE::Testing::UnloadPackages();
	UWorld* Loaded = LoadObject<UWorld>(nullptr, TEXT("/Game/Maps/Room.Room"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded->GetWorldSettings(), nullptr);
	AStaticMeshActor* LoadedTable = FindObject<AStaticMeshActor>(Loaded->PersistentLevel, TEXT("Table"));
	AStaticMeshActor* LoadedVase = FindObject<AStaticMeshActor>(Loaded->PersistentLevel, TEXT("Vase"));
	ASSERT_NE(LoadedTable, nullptr);
	ASSERT_NE(LoadedVase, nullptr);
	// The world settings, the table and the vase; the trigger is a component and does not count.
	EXPECT_EQ(Loaded->PersistentLevel->Actors.Num(), 3);
	EXPECT_EQ(LoadedTable->GetActorLabel(), TEXT("Dining table"));
	EXPECT_EQ(LoadedTable->GetFolderPath(), FName(TEXT("Furniture")));
	EXPECT_EQ(LoadedTable->Tags, TArray<FName>({TEXT("Wood"), TEXT("Heavy")}));
	EXPECT_EQ(LoadedTable->GetRootComponent(), LoadedTable->GetStaticMeshComponent());
	UStaticMeshComponent* LoadedMesh = LoadedTable->GetStaticMeshComponent();
	ASSERT_NE(LoadedMesh->GetStaticMesh(), nullptr);
	EXPECT_EQ(LoadedMesh->GetStaticMesh()->GetPathName(), TEXT("/Game/Props/SM_Box.SM_Box"));
	ASSERT_NE(LoadedMesh->GetMaterial(0), nullptr);
	EXPECT_EQ(LoadedMesh->GetMaterial(0)->GetPathName(), TEXT("/Game/Props/M_Red.M_Red"));
	// The test never sets a profile, so this is the component's default, which must still hold
	// after loading.
	EXPECT_EQ(LoadedMesh->GetCollisionProfileName(), FName(TEXT("BlockAll")));
	ASSERT_EQ(LoadedTable->GetInstanceComponents().Num(), 1);
	const UBoxComponent* LoadedTrigger = Cast<UBoxComponent>(LoadedTable->GetInstanceComponents()[0]);
	ASSERT_NE(LoadedTrigger, nullptr);
	EXPECT_TRUE(LoadedTrigger->GetUnscaledBoxExtent().Equals(FVector(10, 20, 30)));
	// The trigger was attached to the root component, which for this actor is its mesh component.
	EXPECT_EQ(LoadedTrigger->GetAttachParent(), LoadedMesh);
	EXPECT_EQ(LoadedVase->GetAttachParentActor(), LoadedTable);
	EXPECT_TRUE(LoadedVase->IsTemporarilyHiddenInEditor());
	EXPECT_TRUE(LoadedVase->GetActorTransform().Equals(VaseWorld, 1e-4));
	EXPECT_TRUE(LoadedTable->GetComponentsBoundingBox(true).Equals(TableBox, 1e-3));
	// Loading must register the components again, without any call from the test.
	EXPECT_TRUE(LoadedMesh->IsRegistered());
}
