/*
 * Builds the inputs of the stage-import suites and runs the engine's USD importer on them. Usda
 * text from the two string helpers is written to a file, the file is opened as a stage, and that
 * stage is imported into static meshes. A counter on the fixture keeps the package folders of
 * successive imports apart. A second route skips USD and assembles a box mesh in memory, with prim
 * paths attached as asset user data.
 */
#include "StageImportTestSupport.h"

#include "MeshDescription.h"
#include "Templates/Casts.h"
#include "StaticMeshAttributes.h"
#include "UObject/Package.h"
#include "UsdAssetUserData.h"
#include "USDStageImportContext.h"
#include "USDStageImportOptions.h"
#include "USDStageImporter.h"
#include "Templates/Casts.h"

// Points 0 to 3 run round the Z0 side and 4 to 7 repeat that round at Z1; the index list depends
// on this order. Extra lands just before the closing brace, so it has to be complete lines of prim
// body.
std::string StageImportBoxMesh(const std::string& Name, double X0, double Y0, double Z0, double X1, double Y1, double Z1, const std::string& Extra)
{
	// std::to_string writes six decimals, so a coordinate such as 0.0000001 becomes 0.000000 in
	// the file.
	auto P = [](double X, double Y, double Z) { return "(" + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(Z) + ")"; };
	return "def Mesh \"" + Name + "\"\n{\n"
		"    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
		"    int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
		"    point3f[] points = [" + P(X0, Y0, Z0) + ", " + P(X1, Y0, Z0) + ", " + P(X1, Y1, Z0) + ", " + P(X0, Y1, Z0) + ", " +
		P(X0, Y0, Z1) + ", " + P(X1, Y0, Z1) + ", " + P(X1, Y1, Z1) + ", " + P(X0, Y1, Z1) + "]\n" + Extra + "}\n";
}

std::string StageImportTranslate(double X, double Y, double Z)
{
	// USD applies only the ops listed in xformOpOrder, so the translate would have no effect
	// without the second line.
	return "    double3 xformOp:translate = (" + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(Z) +
		")\n    uniform token[] xformOpOrder = [\"xformOp:translate\"]\n";
}

FString FStageImportTest::WritePackage(const std::string& Usda, EUsdFixtureForm Form, const TCHAR* Stem)
{
	const FString Path = WriteUsdFixture(Project.Path(), Stem, Usda, Form);
	// EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
	// return value; the caller still gets the empty path.
	EXPECT_FALSE(Path.IsEmpty()) << "the fixture parses";
	return Path;
}

UE::FUsdStage FStageImportTest::Open(const FString& Path)
{
	// Memory USD allocates must come from its own allocator, so the scope has to cover the opening
	// call.
	FScopedUsdAllocs Allocs;
	// The first false keeps the stage out of the shared stage cache, so two openings of one path
	// do not hand back the same cached stage.
	return UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false, false);
}

TArray<UStaticMesh*> FStageImportTest::RunEngineImporter(const UE::FUsdStage& Stage, const FString& Path, bool bCollapse, const FString& ObjectName)
{
	UUsdStageImportOptions* Options = NewObject<UUsdStageImportOptions>(GetTransientPackage());
	Options->bImportActors = false;
	Options->bImportMaterials = false;
	Options->bUsePrimKindsForCollapsing = bCollapse;
	Options->KindsToCollapse = static_cast<int32>(EUsdDefaultKind::Component | EUsdDefaultKind::Subcomponent);
	FUsdStageImportContext Context;
	// Runs++ gives each call on one fixture its own folder, Run0 then Run1, so a second import
	// does not meet the first one's assets.
	Context.Init(ObjectName, Path, FString::Printf(TEXT("/Game/_Staging/Run%d"), Runs++), RF_Public | RF_Standalone | RF_Transactional, true);
	Context.ImportOptions = Options;
	Context.Stage = Stage;
	NewObject<UUsdStageImporter>(GetTransientPackage())->ImportFromFile(Context);
	TArray<UStaticMesh*> Meshes;
	for (UObject* Asset : Context.ImportedAssets)
	{
		// Other kinds of imported object are skipped, and Cast also gives null for a null entry.
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Asset)) { Meshes.Add(Mesh); }
	}
	return Meshes;
}

UStaticMesh* FStageImportTest::NewBoxMesh(const TCHAR* Name, const FBox& Box, const TArray<FString>& PrimPaths, const TArray<FName>& Slots)
{
	UPackage* Package = CreatePackage(*(FString(TEXT("/Game/_Staging/Hand/")) + Name));
	UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(Name), RF_Public | RF_Standalone | RF_Transactional);
	FMeshDescription* Description = Mesh->CreateMeshDescription(0);
	FStaticMeshAttributes Attributes(*Description);
	const FPolygonGroupID Group = Description->CreatePolygonGroup();
	// The single polygon group takes the first slot name; further slots get a material entry below
	// but no triangles.
	Attributes.GetPolygonGroupMaterialSlotNames()[Group] = Slots.Num() ? Slots[0] : NAME_None;
	FVertexInstanceID Instances[8];
	for (int32 Corner = 0; Corner < 8; ++Corner)
	{
		const FVertexID Vertex = Description->CreateVertex();
		// The bits of Corner choose the side on each axis: 5 is binary 101, so it takes Max.X,
		// Min.Y and Max.Z.
		Attributes.GetVertexPositions()[Vertex] = FVector3f((Corner & 1) ? Box.Max.X : Box.Min.X, (Corner & 2) ? Box.Max.Y : Box.Min.Y, (Corner & 4) ? Box.Max.Z : Box.Min.Z);
		Instances[Corner] = Description->CreateVertexInstance(Vertex);
	}
	// Two faces per axis, where one bit is the same in four corners: {0, 2, 3, 1} has bit 4 clear
	// throughout, so it is the Min.Z side.
	const int32 Faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	for (const auto& Face : Faces)
	{
		// Each quad is split along the diagonal from its first to its third corner, which gives 12
		// triangles in all.
		const FVertexInstanceID A[3] = {Instances[Face[0]], Instances[Face[1]], Instances[Face[2]]};
		const FVertexInstanceID B[3] = {Instances[Face[0]], Instances[Face[2]], Instances[Face[3]]};
		Description->CreateTriangle(Group, TArrayView<const FVertexInstanceID>(A, 3));
		Description->CreateTriangle(Group, TArrayView<const FVertexInstanceID>(B, 3));
	}
	for (const FName Slot : Slots)
	{
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, Slot, Slot));
	}
	// Build works from the committed description, so the commit has to come first.
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	UUsdAssetUserData* UserData = NewObject<UUsdAssetUserData>(Mesh);
	UserData->PrimPaths = PrimPaths;
	Mesh->AddAssetUserData(UserData);
	// Creating the mesh may mark the package dirty; clearing the flag lets a later change show.
	Package->SetDirtyFlag(false);
	return Mesh;
}
