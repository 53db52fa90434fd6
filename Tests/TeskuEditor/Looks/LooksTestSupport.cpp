/*
 * Builds small meshes with known geometry and runs a headless editor in which tests can place,
 * save and undo things. Shapes are kept as flat arrays of positions, triangle corners, UVs and
 * groups; ToDescription turns them into a mesh description, which NewMesh commits and builds into
 * an asset. SetUp must run before the helpers that place actors or read undo steps, since those go
 * through GEditor. The remaining helpers create assets in packages of their own or turn editor
 * state into text for comparison.
 */
#include "LooksTestSupport.h"

#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transaction.h"
#include "Editor/Transactor.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/PackageName.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "StaticMeshAttributes.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/PropertyRecord.h"
#include "UObject/SavePackage.h"

namespace
{
	// Adds a box as six separate quads, so faces share no vertices: each box brings 24 positions,
	// 12 triangles and 36 corners. Group must be below the shape's NumGroups, because
	// ToDescription uses it as an index.
	void LooksAppendBox(FLooksShape& Shape, const FVector3f& Min, const FVector3f& Max, int32 Group)
	{
		// Each argument picks the low or high side of one axis: P(1, 0, 1) is Max.X, Min.Y, Max.Z.
		auto P = [&](int32 X, int32 Y, int32 Z) { return FVector3f(X ? Max.X : Min.X, Y ? Max.Y : Min.Y, Z ? Max.Z : Min.Z); };
		const FVector3f Faces[6][4] = {
			{P(0, 0, 1), P(0, 1, 1), P(1, 1, 1), P(1, 0, 1)},
			{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)},
			{P(1, 0, 0), P(1, 0, 1), P(1, 1, 1), P(1, 1, 0)},
			{P(0, 0, 0), P(0, 1, 0), P(0, 1, 1), P(0, 0, 1)},
			{P(0, 1, 0), P(1, 1, 0), P(1, 1, 1), P(0, 1, 1)},
			{P(0, 0, 0), P(0, 0, 1), P(1, 0, 1), P(1, 0, 0)},
		};
		const FVector2f QuadUVs[4] = {FVector2f(0, 0), FVector2f(1, 0), FVector2f(1, 1), FVector2f(0, 1)};
		for (const auto& Face : Faces)
		{
			// Corners index the whole shape, so they are offset by what is already there; a second
			// box starts at 24.
			const int32 First = Shape.Positions.Num();
			for (int32 Corner = 0; Corner < 4; ++Corner) { Shape.Positions.Add(Face[Corner]); }
			const int32 Triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
			for (const auto& Triangle : Triangles)
			{
				for (const int32 Corner : Triangle)
				{
					Shape.Corners.Add(First + Corner);
					// UVs run parallel to Corners, not to Positions, so the two arrays must grow
					// together.
					Shape.UVs.Add(QuadUVs[Corner]);
				}
				Shape.Groups.Add(Group);
			}
		}
	}
}

FLooksShape FLooksShape::Box(const FVector3f& Size)
{
	FLooksShape Shape;
	LooksAppendBox(Shape, FVector3f(0, 0, 0), Size, 0);
	return Shape;
}

// Makes Count vertices and Count - 2 triangles, each from three neighbouring vertices: Strip(5)
// gives 0-1-2, 1-2-3 and 2-3-4. With fewer than three there are positions but no triangles.
FLooksShape FLooksShape::Strip(int32 Count)
{
	FLooksShape Shape;
	// Y switches between 0 and 10, so three neighbours never lie on one line and no triangle is
	// flat.
	for (int32 Index = 0; Index < Count; ++Index) { Shape.Positions.Add(FVector3f((float)Index, (float)(Index % 2) * 10.0f, (float)(Index % 3) * 5.0f)); }
	for (int32 Index = 0; Index + 2 < Count; ++Index)
	{
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			Shape.Corners.Add(Index + Corner);
			Shape.UVs.Add(FVector2f((float)(Index + Corner) / (float)Count, (float)Corner * 0.5f));
		}
		Shape.Groups.Add(0);
	}
	return Shape;
}

// A seat from height 40 to 45 on four legs, 3 wide and flush with its corners (37 + 3 = 40). The
// five boxes share one group and make 60 triangles.
FLooksShape FLooksShape::Stool()
{
	FLooksShape Shape;
	LooksAppendBox(Shape, FVector3f(0, 0, 40), FVector3f(40, 40, 45), 0);
	const float Legs[4][2] = {{0, 0}, {37, 0}, {0, 37}, {37, 37}};
	for (const auto& Leg : Legs) { LooksAppendBox(Shape, FVector3f(Leg[0], Leg[1], 0), FVector3f(Leg[0] + 3, Leg[1] + 3, 40), 0); }
	return Shape;
}

// Two boxes in two groups, for tests that need more than one material slot.
FLooksShape FLooksShape::Lamp()
{
	FLooksShape Shape;
	Shape.NumGroups = 2;
	LooksAppendBox(Shape, FVector3f(0, 0, 0), FVector3f(20, 20, 50), 0);
	LooksAppendBox(Shape, FVector3f(-10, -10, 50), FVector3f(30, 30, 70), 1);
	return Shape;
}

// Returns a scaled copy about the origin; only positions change, so triangles, UVs and groups
// still match the source.
FLooksShape FLooksShape::Scaled(float Factor) const
{
	FLooksShape Out = *this;
	for (FVector3f& Position : Out.Positions) { Position *= Factor; }
	return Out;
}

FMeshDescription FLooksShape::ToDescription() const
{
	FMeshDescription Mesh;
	FStaticMeshAttributes Attributes(Mesh);
	Attributes.Register();
	// A shape without UVs gets no UV channel at all, rather than one filled with zeros.
	if (UVs.IsEmpty()) { Attributes.GetVertexInstanceUVs().SetNumChannels(0); }
	TArray<FPolygonGroupID> GroupIds;
	for (int32 Group = 0; Group < NumGroups; ++Group)
	{
		GroupIds.Add(Mesh.CreatePolygonGroup());
		Attributes.GetPolygonGroupMaterialSlotNames()[GroupIds.Last()] = FName(*FString::Printf(TEXT("Slot%d"), Group));
	}
	TArray<FVertexID> Vertices;
	for (int32 Index = 0; Index < Positions.Num(); ++Index)
	{
		// Given ids replace the running index and must be distinct. Vertices maps each position to
		// its id, so Corners keep counting positions: with ids 10 and 20, corner value 1 means
		// vertex 20.
		const FVertexID Vertex(VertexIds.IsValidIndex(Index) ? VertexIds[Index] : Index);
		Mesh.CreateVertexWithID(Vertex);
		Attributes.GetVertexPositions()[Vertex] = Positions[Index];
		Vertices.Add(Vertex);
	}
	// Only whole triangles are made: 7 corners give two, and the last corner is ignored.
	for (int32 Triangle = 0; Triangle * 3 + 2 < Corners.Num(); ++Triangle)
	{
		FVertexInstanceID Instances[3];
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const int32 At = Triangle * 3 + Corner;
			// Each corner gets its own vertex instance, so triangles that share a vertex can give
			// it different UVs.
			Instances[Corner] = Mesh.CreateVertexInstance(Vertices[Corners[At]]);
			if (UVs.IsValidIndex(At)) { Attributes.GetVertexInstanceUVs()[Instances[Corner]] = UVs[At]; }
		}
		Mesh.CreateTriangle(GroupIds[Groups[Triangle]], TArrayView<const FVertexInstanceID>(Instances, 3));
	}
	return Mesh;
}

void FLooksTest::SetUp()
{
	FPackageProjectTest::SetUp();
	// The registry forgets the files of earlier projects and of an earlier round of this one.
	UE::Testing::ResetAssetRegistry();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
}

// Undoes SetUp in reverse: the editor closes before the project it runs on is taken down.
void FLooksTest::TearDown()
{
	UE::Editor::Shutdown();
	FPackageProjectTest::TearDown();
}

// Gives a test a second clean round. The editor is shut down before Content is deleted, and a
// failed deletion is ignored instead of throwing.
void FLooksTest::StartAgain()
{
	TearDown();
	std::error_code Ignored;
	std::filesystem::remove_all(Project.Std() / "Content", Ignored);
	SetUp();
}

UStaticMesh* FLooksTest::NewMesh(const TCHAR* PackageName, const FLooksShape& Shape, const TArray<FName>& Slots,
	const TArray<UMaterialInterface*>& Materials)
{
	UStaticMesh* Mesh = NewEmptyMesh(PackageName);
	*Mesh->CreateMeshDescription(0) = Shape.ToDescription();
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		// Materials may be shorter than Slots; slots beyond its end get no material. ToDescription
		// names its groups Slot0, Slot1 and so on, so slots with those names line up with the
		// groups.
		Mesh->GetStaticMaterials().Add(FStaticMaterial(Materials.IsValidIndex(Index) ? Materials[Index] : nullptr, Slots[Index], Slots[Index]));
	}
	// The description is committed before Build, which makes the render data from it.
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	Mesh->CreateBodySetup();
	return Mesh;
}

UStaticMesh* FLooksTest::NewEmptyMesh(const TCHAR* PackageName)
{
	// The asset is named after the last part of its package path. Standalone keeps it from garbage
	// collection while nothing refers to it, and Transactional lets undo record its changes.
	return NewObject<UStaticMesh>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
}

UMaterialInterface* FLooksTest::NewMaterial(const TCHAR* PackageName)
{
	return NewObject<UMaterialInstanceConstant>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)),
		RF_Public | RF_Standalone | RF_Transactional);
}

UPhysicalMaterial* FLooksTest::NewPhysicalMaterial(const TCHAR* PackageName)
{
	return NewObject<UPhysicalMaterial>(CreatePackage(PackageName), FName(*FPackageName::GetShortName(PackageName)),
		RF_Public | RF_Standalone | RF_Transactional);
}

UTeskuAssetUserData* FLooksTest::AddRecord(UStaticMesh* Mesh)
{
	// The mesh is the record's outer, so the record belongs to the mesh's package and is saved
	// with it.
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Mesh, NAME_None, RF_Public | RF_Transactional);
	Mesh->AddAssetUserData(Record);
	return Record;
}

AStaticMeshActor* FLooksTest::Place(UStaticMesh* Mesh, const TCHAR* Label)
{
	FActorSpawnParameters Params;
	// The label is also the actor's object name, so each actor placed in a level needs a different
	// one.
	Params.Name = FName(Label);
	AStaticMeshActor* Actor = GEditor->GetEditorWorldContext().World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator, Params);
	Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	Actor->SetActorLabel(Label);
	return Actor;
}

bool FLooksTest::Save(UObject* Asset)
{
	FSavePackageArgs Args;
	return UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args);
}

int32 FLooksTest::UndoSteps()
{
	return GEditor->Trans->GetQueueLength();
}

FString FLooksTest::LastUndoTitle()
{
	// With no undo steps this asks for index -1, which UndoTitle answers with an empty string.
	return UndoTitle(UndoSteps() - 1);
}

FString FLooksTest::UndoTitle(int32 Index)
{
	const FTransaction* Step = Index >= 0 ? GEditor->Trans->GetTransaction(Index) : nullptr;
	return Step ? Step->GetTitle().ToString() : FString();
}

std::string FLooksTest::RecordText(const UObject* Object)
{
	FString Text;
	// Condensed printing leaves out line breaks and indents, so two records can be compared as
	// plain strings.
	FJsonSerializer::Serialize(UE::CoreUObject::WriteObjectRecord(Object), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Utf8(Text);
}
