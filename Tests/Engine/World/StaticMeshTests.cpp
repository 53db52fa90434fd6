// Static meshes: descriptions committed and built into sections, counts and bounds; slots, sockets
// and collision; what survives save and load.
#include "Components/StaticMeshComponent.h"
#include "EditorFramework/AssetImportData.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/StaticMeshSocket.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshOperations.h"
#include "WorldTestSupport.h"

using FStaticMeshTest = FWorldTest;

namespace
{
	/** Two boxes appended into one description, each moved by its own transform, in slots "Seat" and "Legs". */
	FMeshDescription MakeTwoPartChair()
	{
		FMeshDescription Chair;
		// The static mesh attributes (positions, normals, UVs and so on) are registered before the
		// appends, which need them on the target description.
		FStaticMeshAttributes(Chair).Register();
		FAppendSettings Seat;
		// The seat is 10 cm thick and is lifted by 40, so it spans Z 40 to 50.
		Seat.MeshTransform = FTransform(FVector(0, 0, 40));
		FStaticMeshOperations::AppendMeshDescription(UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(50, 50, 10), TEXT("Seat")), Chair, Seat);
		FAppendSettings Legs;
		// Scale applies before translation: the 10 cm cube becomes 10 x 10 x 40 and then moves to
		// (20, 20, 0), so its top meets the seat at Z 40.
		Legs.MeshTransform = FTransform(FRotator::ZeroRotator, FVector(20, 20, 0), FVector(1, 1, 4));
		FStaticMeshOperations::AppendMeshDescription(UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(10, 10, 10), TEXT("Legs")), Chair, Legs);
		return Chair;
	}
}

TEST_F(FStaticMeshTest, AnAppendedDescriptionCommitsAndBuildsItsSectionsCountsAndBounds)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Props/SM_Chair"));
	UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, TEXT("SM_Chair"), RF_Public | RF_Standalone | RF_Transactional);
	ASSERT_NE(Mesh->AssetImportData, nullptr);
	*Mesh->CreateMeshDescription(0) = MakeTwoPartChair();
	// Slots in another order than the groups: sections find theirs by imported name.
	Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("LegsSlot"), TEXT("Legs")));
	// Slot 1 is the seat although its polygon group was appended first, so section 0 has to point
	// at material 1.
	Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("SeatSlot"), TEXT("Seat")));
	// The description is committed first, and the build then turns it into render data.
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);

	EXPECT_EQ(Mesh->GetNumLODs(), 1);
	EXPECT_EQ(Mesh->GetNumSections(0), 2);
	EXPECT_EQ(Mesh->GetNumTriangles(0), 24);
	// Faces do not share corners, because their normals differ: 2 boxes x 6 faces x 4 corners is
	// 48.
	EXPECT_EQ(Mesh->GetNumVertices(0), 48);
	EXPECT_EQ(Mesh->GetNumUVChannels(0), 2) << "one imported channel and the generated lightmap channel";
	const FStaticMeshLODResources& Lod = Mesh->GetRenderData()->LODResources[0];
	EXPECT_EQ(Lod.Sections[0].MaterialIndex, 1);
	EXPECT_EQ(Lod.Sections[1].MaterialIndex, 0);
	EXPECT_EQ(Lod.Sections[0].NumTriangles, 12u);
	// Section 0 uses 12 triangles x 3 = 36 indices, so section 1 starts at index 36.
	EXPECT_EQ(Lod.Sections[1].FirstIndex, 36u);
	// The section info map has to name the same slot as the render section checked above.
	EXPECT_EQ(Mesh->GetSectionInfoMap().Get(0, 0).MaterialIndex, 1);
	EXPECT_EQ(Mesh->GetMaterialIndexFromImportedMaterialSlotName(TEXT("Legs")), 0);
	// No slot was imported as "Back"; an unknown name gives INDEX_NONE rather than slot 0.
	EXPECT_EQ(Mesh->GetMaterialIndexFromImportedMaterialSlotName(TEXT("Back")), INDEX_NONE);
	// The seat alone spans 0 to 50 in X and Y; the legs bring Z down to 0 and the top of the seat
	// takes it to 50.
	EXPECT_TRUE(Mesh->GetBoundingBox().Equals(FBox(FVector(0, 0, 0), FVector(50, 50, 50)), 1e-4)) << Mesh->GetBoundingBox().ToString().ToUtf8();

	// The hash is held by value, so it can still be compared after the packages are unloaded.
	const FSHAHash Hash = FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0));
	ASSERT_TRUE(SaveAsset(Mesh));
	// Without the unload, LoadObject could find the mesh still in memory and the saved file would
	// go untested.
	UE::Testing::UnloadPackages();
	UStaticMesh* Loaded = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Props/SM_Chair.SM_Chair"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded->GetMeshDescription(0), nullptr);
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(*Loaded->GetMeshDescription(0)), Hash) << "the hash is stable across save and load";
	EXPECT_EQ(Loaded->GetNumTriangles(0), 24) << "built again on load";
	EXPECT_EQ(Loaded->GetStaticMaterials()[1].ImportedMaterialSlotName, FName(TEXT("Seat")));
	EXPECT_TRUE(Loaded->GetBoundingBox().Equals(FBox(FVector(0, 0, 0), FVector(50, 50, 50)), 1e-4));

	FMeshDescription* Description = Loaded->GetMeshDescription(0);
	// The description is edited in place without a commit, which is enough because the hash is
	// computed from it directly.
	FStaticMeshAttributes(*Description).GetVertexPositions()[FVertexID(0)] += FVector3f(0, 0, 0.01f);
	EXPECT_NE(FStaticMeshOperations::ComputeSHAHash(*Description), Hash) << "any vertex changes the hash";
}

TEST_F(FStaticMeshTest, ARebuildHoldsOnlyTheNewGeometryWhateverTheOldBuildHeld)
{
	// A build fills the arrays of the build it replaces again: nothing of the old one may stay.
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Props/SM_Rebuilt")), TEXT("SM_Rebuilt"));
	*Mesh->CreateMeshDescription(0) = MakeTwoPartChair();
	// Three channels are more than any case below has, so a channel left over from this first
	// build would show in the counts.
	FStaticMeshAttributes(*Mesh->GetMeshDescription(0)).GetVertexInstanceUVs().SetNumChannels(3);
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	// No slots were added to this mesh: the two sections come from the polygon groups alone.
	ASSERT_EQ(Mesh->GetNumSections(0), 2);
	ASSERT_EQ(Mesh->GetRenderData()->LODResources[0].TexCoords.Num(), 3);

	struct FCase
	{
		const char* Name;
		TFunction<FMeshDescription()> Make;
		int32 Sections;
		int32 Triangles;
		int32 UvChannels;
		FBox Bounds;
	};
	// The cases share one mesh and run in order, each over the result of the one before: triangles
	// go from 24 to 12, back to 24 and down to 12 again, so the arrays both shrink and grow.
	const FCase Cases[] = {
		{"a smaller box, one UV channel", [] { return UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(1, 2, 3), TEXT("Seat")); }, 1, 12, 1,
			FBox(FVector(0, 0, 0), FVector(1, 2, 3))},
		{"the chair again", [] { return MakeTwoPartChair(); }, 2, 24, 1, FBox(FVector(0, 0, 0), FVector(50, 50, 50))},
		{"the same box twice over", [] { return UE::Testing::MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1), TEXT("Seat")); }, 1, 12, 1,
			FBox(FVector(-1, -1, -1), FVector(1, 1, 1))},
	};
	for (const FCase& Case : Cases)
	{
		*Mesh->CreateMeshDescription(0) = Case.Make();
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
		const FStaticMeshLODResources& Lod = Mesh->GetRenderData()->LODResources[0];
		EXPECT_EQ(Mesh->GetNumSections(0), Case.Sections) << Case.Name;
		EXPECT_EQ(Mesh->GetNumTriangles(0), Case.Triangles) << Case.Name;
		// 12 triangles make 24 positions and 24 make 48; positions left from a larger build would
		// break the ratio.
		EXPECT_EQ(Lod.Positions.Num(), Case.Triangles * 2) << Case.Name << ": four corners a quad, two triangles a quad";
		EXPECT_EQ(Lod.Normals.Num(), Lod.Positions.Num()) << Case.Name;
		// An ASSERT, because the next check indexes channel 0.
		ASSERT_EQ(Lod.TexCoords.Num(), Case.UvChannels) << Case.Name;
		EXPECT_EQ(Lod.TexCoords[0].Num(), Lod.Positions.Num()) << Case.Name;
		// Bounds that were only ever enlarged would still reach 50 in the last case, which has to
		// come back to -1..1.
		EXPECT_TRUE(Mesh->GetBoundingBox().Equals(Case.Bounds, 1e-4)) << Case.Name << " " << Mesh->GetBoundingBox().ToString().ToUtf8();
	}
}

TEST_F(FStaticMeshTest, ADamagedStoredDescriptionReadsAsNone)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Damaged"));
	// Drops the descriptions held in memory, so that the next read has to go to the stored bytes
	// replaced below.
	Mesh->ClearMeshDescriptions();
	Mesh->GetSourceModel(0).MeshDescriptionBulkData.SetBytes({0, 0, 0});
	EXPECT_EQ(Mesh->GetMeshDescription(0), nullptr);
	Mesh->GetSourceModel(0).MeshDescriptionBulkData.SetBytes({0x31, 0x53, 0x44, 0x4D, 1, 0, 0, 0, 9});
	EXPECT_EQ(Mesh->GetMeshDescription(0), nullptr) << "a stream cut short";
	// The build must cope with having no readable source, and the LOD that NewBoxMesh built
	// earlier must not remain.
	Mesh->Build(true);
	EXPECT_EQ(Mesh->GetNumLODs(), 0);
}

TEST_F(FStaticMeshTest, SocketsSlotsUserDataAndCollisionSurviveSaveAndLoad)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Lamp"));
	// The mesh is the socket's outer, so the socket is saved inside the mesh's package.
	UStaticMeshSocket* Socket = NewObject<UStaticMeshSocket>(Mesh, TEXT("Bulb"));
	Socket->SocketName = TEXT("Bulb");
	Socket->RelativeLocation = FVector(50, 50, 100);
	Mesh->AddSocket(Socket);
	Mesh->CreateBodySetup();
	Mesh->GetBodySetup()->AggGeom.BoxElems.Add(FKBoxElem(100, 100, 100));
	// A box element is centred on its own origin, while the mesh runs from 0 to 100, so the centre
	// moves to 50 on each axis.
	Mesh->GetBodySetup()->AggGeom.BoxElems[0].Center = FVector(50, 50, 50);
	Mesh->GetBodySetup()->DefaultInstance.SetCollisionProfileName(TEXT("PhysicsActor"));
	Mesh->GetBodySetup()->DefaultInstance.SetMassOverride(12.5f);
	Mesh->NaniteSettings.bEnabled = true;
	Mesh->AssetImportData->Update(Project.Path() / TEXT("Source/lamp.glb"));
	ASSERT_TRUE(SaveAsset(Mesh));

	UE::Testing::UnloadPackages();
	UStaticMesh* Loaded = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Props/SM_Lamp.SM_Lamp"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded->FindSocket(TEXT("Bulb")), nullptr);
	EXPECT_TRUE(Loaded->FindSocket(TEXT("Bulb"))->RelativeLocation.Equals(FVector(50, 50, 100)));
	ASSERT_NE(Loaded->GetBodySetup(), nullptr);
	EXPECT_EQ(Loaded->GetBodySetup()->AggGeom.BoxElems.Num(), 1);
	EXPECT_EQ(Loaded->GetBodySetup()->DefaultInstance.GetCollisionProfileName(), FName(TEXT("PhysicsActor")));
	// The object type was never set directly: it follows from the PhysicsActor profile, so this
	// shows that the profile is applied again after loading.
	EXPECT_EQ(Loaded->GetBodySetup()->DefaultInstance.GetObjectType(), ECC_PhysicsBody);
	EXPECT_TRUE(Loaded->GetBodySetup()->DefaultInstance.bOverrideMass);
	EXPECT_TRUE(Loaded->IsNaniteEnabled());
	ASSERT_NE(Loaded->AssetImportData, nullptr);
	EXPECT_EQ(Loaded->AssetImportData->GetFirstFilename(), Project.Path() / TEXT("Source/lamp.glb"));

	// A socket is where attached things go.
	UWorld* World = NewMap(TEXT("/Game/Maps/Sockets"));
	AStaticMeshActor* Lamp = World->SpawnActor<AStaticMeshActor>(FVector(1000, 0, 0), FRotator::ZeroRotator);
	Lamp->GetStaticMeshComponent()->SetStaticMesh(Loaded);
	// The bulb spawns at the world origin; snapping to the socket replaces that placement
	// completely.
	AStaticMeshActor* Bulb = World->SpawnActor<AStaticMeshActor>();
	ASSERT_TRUE(Bulb->AttachToComponent(Lamp->GetStaticMeshComponent(), FAttachmentTransformRules::SnapToTargetIncludingScale, TEXT("Bulb")));
	// The lamp at (1000, 0, 0) plus the socket offset (50, 50, 100) gives (1050, 50, 100).
	EXPECT_TRUE(Bulb->GetActorLocation().Equals(FVector(1050, 50, 100)));
}

TEST_F(FStaticMeshTest, BodyMassComesFromTheShapesAndTheMaterialUnlessOverridden)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Crate"));
	Mesh->CreateBodySetup();
	UBodySetup* Body = Mesh->GetBodySetup();
	Body->AggGeom.BoxElems.Add(FKBoxElem(100, 100, 100));
	UPhysicalMaterial* Oak = NewObject<UPhysicalMaterial>();
	Oak->Density = 0.7f;
	// An exponent of 1 keeps mass proportional to volume, which the scaled check below relies on.
	Oak->RaiseMassToPower = 1.0f;
	Body->PhysMaterial = Oak;
	// Density is in grams per cubic centimetre: 100 x 100 x 100 cm is 1,000,000 cubic cm, times
	// 0.7 is 700,000 g, or 700 kg.
	EXPECT_NEAR(Body->CalculateMass(), 700.0f, 0.01f);

	UWorld* World = NewMap(TEXT("/Game/Maps/Mass"));
	AStaticMeshActor* Crate = World->SpawnActor<AStaticMeshActor>();
	Crate->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	Crate->SetActorScale3D(FVector(0.5, 0.5, 0.5));
	// Half the size on three axes leaves one eighth of the volume: 700 / 8 = 87.5 kg.
	EXPECT_NEAR(Crate->GetStaticMeshComponent()->GetMass(), 700.0f / 8, 0.01f) << "the component's scale shrinks the volume";
	Crate->GetStaticMeshComponent()->SetMassOverrideInKg(NAME_None, 42.0f);
	EXPECT_NEAR(Crate->GetStaticMeshComponent()->GetMass(), 42.0f, 1e-4f);
	// Removing the shapes must leave the physical material in place.
	Body->RemoveSimpleCollision();
	EXPECT_EQ(Body->AggGeom.GetElementCount(EAggCollisionShape::Box), 0);
	EXPECT_EQ(Body->GetPhysMaterial(), Oak);
	// With no material of its own, the body falls back to the engine's default one instead of
	// returning null.
	Body->PhysMaterial = nullptr;
	ASSERT_NE(Body->GetPhysMaterial(), nullptr);
	EXPECT_EQ(Body->GetPhysMaterial()->GetPathName(), TEXT("/Engine/EngineMaterials/DefaultPhysicalMaterial.DefaultPhysicalMaterial"));
}

TEST_F(FStaticMeshTest, ARebuiltMeshIsShownRebuiltByEveryComponentThatShowsIt)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Grows"));
	UStaticMesh* Other = NewBoxMesh(TEXT("/Game/Props/SM_Stays"));
	UWorld* World = NewMap(TEXT("/Game/Maps/Rebuilt"));
	AStaticMeshActor* Near = World->SpawnActor<AStaticMeshActor>();
	AStaticMeshActor* Far = World->SpawnActor<AStaticMeshActor>(FVector(1000, 0, 0), FRotator::ZeroRotator);
	// The control: it shows the other mesh, so rebuilding the first must not touch it.
	AStaticMeshActor* Elsewhere = World->SpawnActor<AStaticMeshActor>();
	Near->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	Far->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	Elsewhere->GetStaticMeshComponent()->SetStaticMesh(Other);
	// Clears the pending render update left by the setup, so that a dirty state seen later can
	// only come from the rebuild.
	Near->GetStaticMeshComponent()->DoDeferredRenderUpdates_Concurrent();
	Elsewhere->GetStaticMeshComponent()->DoDeferredRenderUpdates_Concurrent();
	ASSERT_NEAR(Far->GetStaticMeshComponent()->Bounds.GetBox().GetSize().X, 100.0, 1e-3);

	// New geometry through each way a mesh is built again: the components follow at once.
	*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(300, 100, 100));
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	// The component sits at X 1000 and the new box is 300 long, so its world bounds run from 1000
	// to 1300.
	EXPECT_TRUE(Far->GetStaticMeshComponent()->Bounds.GetBox().Equals(FBox(FVector(1000, 0, 0), FVector(1300, 100, 100)), 1e-3))
		<< Far->GetStaticMeshComponent()->Bounds.GetBox().ToString().ToUtf8();
	FVector Origin;
	FVector Extent;
	Near->GetActorBounds(false, Origin, Extent);
	// The extent is half the size: 300 / 2 = 150.
	EXPECT_NEAR(Extent.X, 150.0, 1e-3) << "the actor reports the new size without the level being opened again";
	EXPECT_TRUE(Near->GetStaticMeshComponent()->IsRenderStateDirty());
	EXPECT_FALSE(Elsewhere->GetStaticMeshComponent()->IsRenderStateDirty()) << "a component of another mesh is left alone";
	EXPECT_NEAR(Elsewhere->GetStaticMeshComponent()->Bounds.GetBox().GetSize().X, 100.0, 1e-3);

	*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(50, 50, 50));
	Mesh->CommitMeshDescription(0);
	// No explicit Build call this time: PostEditChange has to bring the new geometry to the
	// components by itself.
	Mesh->PostEditChange();
	EXPECT_NEAR(Near->GetStaticMeshComponent()->Bounds.GetBox().GetSize().X, 50.0, 1e-3);
	// A trace meets the new shape where the old one was not.
	Mesh->CreateBodySetup();
	Mesh->GetBodySetup()->AggGeom.BoxElems.Add(FKBoxElem(50, 50, 50));
	// Centred at 25, the 50 cm collision box covers 0 to 50, exactly like the mesh.
	Mesh->GetBodySetup()->AggGeom.BoxElems[0].Center = FVector(25, 25, 25);
	FHitResult Hit;
	// X 1080 is 80 cm into the far actor: inside the old box but past the new one, which ends at
	// 1050. The line at 1025 passes through the new box.
	EXPECT_FALSE(World->LineTraceSingleByChannel(Hit, FVector(1080, 25, 500), FVector(1080, 25, -500), ECC_Visibility)) << "the old 100 cm box is gone";
	EXPECT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(1025, 25, 500), FVector(1025, 25, -500), ECC_Visibility));
}
