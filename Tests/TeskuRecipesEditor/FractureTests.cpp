// The Voronoi fracture of static meshes into geometry collections: the basic cube's cut, the
// site stream, islands, thin panes, names and paths, materials and re-cuts, and the mesh's
// conversion on a worker.
#include "AssetRegistry/AssetRegistryModule.h"
#include "Engine/EngineContent.h"
#include "Engine/StaticMesh.h"
#include "CoreGlobals.h"
#include "Fracture/TeskuFracture.h"
#include "Fracture/TeskuFractureMeshCopy.h"
#include "GeometryCollection/GeometryCollectionEngineConversion.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/CoreDelegates.h"
#include "ScopedTransaction.h"
#include "StaticMeshCompiler.h"
#include "TeskuJobDrain.h"
#include "FractureTestMeshes.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Materials/Material.h"
#include "Misc/PackageName.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "RecipesEditorTest.h"
#include "Testing/ConvexUtilityTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PlanarCutTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "Testing/PackageTesting.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "HAL/IConsoleManager.h"
#include "Misc/ScopeExit.h"

#include <atomic>

namespace
{
	using namespace UE::Testing::Fracture;

	// Cuts static meshes into geometry collections through TeskuFracture and checks the pieces,
	// names, materials, errors and saved form. MakeMesh builds a source mesh from a voxel shape,
	// Fracture runs the cut and reports its error text, and CheckPieces verifies the hierarchy and
	// returns the volume to compare with the solid's. Later tests compare two routes to the same
	// cut: the mesh copied for a worker against the engine's own conversion, and a cut with the
	// editor loop running against one made inside an undo step. Several tests set hooks or
	// settings that outlive them, so these have to be put back before the test ends.
	class FFractureTest : public FRecipesEditorTest
	{
	protected:
		static UStaticMesh* BasicCube() { return LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube"))); }

		/** A built mesh asset of the solid in the package Folder/Name, its one slot holding Material. */
		static UStaticMesh* MakeMesh(const FString& Folder, const FString& Name, const FVoxelShape& Shape, UMaterialInterface* Material = nullptr)
		{
			UPackage* Package = CreatePackage(*(Folder + TEXT("/") + Name));
			// The standalone flag keeps the mesh alive through garbage collection although nothing
			// refers to it.
			UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*Name), RF_Public | RF_Standalone);
			Mesh->CreateMeshDescription(0, MakeMeshDescription(Shape));
			Mesh->GetStaticMaterials().Add(FStaticMaterial(Material, FName(TEXT("Default")), FName(TEXT("Default"))));
			Mesh->CommitMeshDescription(0);
			// May return with the mesh still compiling, depending on the async compilation
			// settings: one test below relies on that, and another finishes all compilation before
			// it measures anything.
			Mesh->Build(true);
			return Mesh;
		}

		// On failure the expectation prints the error and the null is still returned, so callers
		// that go on to use the asset assert on it first.
		static UGeometryCollection* Fracture(UStaticMesh* Mesh, int32 Pieces, int32 Seed, const FString& Folder)
		{
			FString Error;
			UGeometryCollection* Asset = TeskuFracture::MakeGeometryCollection(Mesh, Pieces, Seed, Folder, Error);
			EXPECT_NE(Asset, nullptr) << TCHAR_TO_UTF8(*Error);
			return Asset;
		}

		// Counts geometries, not transforms: the root has a transform but no geometry, so the
		// transform count is one higher.
		static int32 Pieces(const UGeometryCollection& Asset) { return Asset.NumElements(FGeometryCollection::GeometryGroup); }

		/** Every piece closed, wound outwards and a child of the one root; answers the summed volume. */
		static double CheckPieces(const UGeometryCollection& Asset)
		{
			const FGeometryCollection& Collection = *Asset.GetGeometryCollection();
			EXPECT_EQ(Collection.NumElements(FTransformCollection::TransformGroup), Pieces(Asset) + 1);
			EXPECT_FALSE(Collection.IsGeometry(0));
			EXPECT_EQ(Collection.Parent[0], INDEX_NONE);
			for (int32 Geometry = 0; Geometry < Pieces(Asset); ++Geometry)
			{
				// A geometry's index is not its bone's: TransformIndex leads from one to the other
				// before the parent is looked up.
				EXPECT_EQ(Collection.Parent[Collection.TransformIndex[Geometry]], 0) << Geometry;
				EXPECT_TRUE(IsClosed(Collection, Geometry)) << Geometry;
				// The volume is signed, so a piece wound inwards would come out negative and fail
				// here.
				EXPECT_GT(Volume(Collection, Geometry), 0.0) << Geometry;
			}
			return TotalVolume(Collection);
		}
	};

}

TEST_F(FFractureTest, TheBasicCubeInTenCellsIsClosedConvexAndWhole)
{
	// Both logs hold the last request made anywhere, so they are cleared for the settings read
	// further down to belong to this test's cut.
	UE::Testing::ResetPlanarCutRequests();
	UE::Testing::ResetConvexHullRequests();
	UStaticMesh* Cube = BasicCube();
	ASSERT_NE(Cube, nullptr);
	UGeometryCollection* Asset = Fracture(Cube, 10, 3, TEXT("/Game/Fractures"));
	ASSERT_NE(Asset, nullptr);
	EXPECT_EQ(Asset->GetPathName(), TEXT("/Game/Fractures/GC_Cube.GC_Cube"));
	EXPECT_TRUE(Asset->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
	EXPECT_TRUE(Asset->GetPackage()->IsDirty());

	// A convex cube in ten cells whose sites lie inside it: ten convex pieces under the root.
	EXPECT_EQ(Pieces(*Asset), 10);
	// The cube is 100 cm a side, so its pieces must add up to 1000000 cubic cm, give or take 0.1
	// percent.
	EXPECT_NEAR(CheckPieces(*Asset), 1000000.0, 1000.0);
	const FGeometryCollection& Collection = *Asset->GetGeometryCollection();
	// The same box, count and seed give the same sites the cut used, so the pieces can be matched
	// to their cells without asking the asset.
	const TArray<FVector> Sites = TeskuFracture::VoronoiSites(Cube->GetBoundingBox(), 10, 3);
	TSet<int32> Cells;
	for (int32 Geometry = 0; Geometry < Pieces(*Asset); ++Geometry)
	{
		// A piece here is convex and lies within one cell, so its centroid is nearest to that
		// cell's own site.
		const int32 Site = NearestSite(Sites, Centroid(Collection, Geometry));
		Cells.Add(Site);
		for (int32 Vertex = Collection.VertexStart[Geometry]; Vertex < Collection.VertexStart[Geometry] + Collection.VertexCount[Geometry]; ++Vertex)
		{
			const FVector P(Collection.Vertex[Vertex]);
			// The definition of a Voronoi cell, tested at each vertex. Vertices on a cut face are
			// equally far from two sites, so rounding may tip them either way and the small slack
			// is needed.
			for (const FVector& Other : Sites) { ASSERT_LE(FVector::Dist(P, Sites[Site]), FVector::Dist(P, Other) + 1e-3) << Geometry; }
		}
		// A hull per piece.
		EXPECT_NE(Collection.TransformToConvexIndex[Collection.TransformIndex[Geometry]], INDEX_NONE) << Geometry;
	}
	// Ten different sites for ten pieces: no cell was cut in two and none was lost.
	EXPECT_EQ(Cells.Num(), 10);
	for (const FGeometryCollectionSizeSpecificData& Data : Asset->SizeSpecificData)
	{
		for (const FGeometryCollectionCollisionTypeData& Shape : Data.CollisionShapes) { EXPECT_EQ(Shape.ImplicitType, EImplicitTypeEnum::Chaos_Implicit_Convex); }
	}

	// The slot's material, then its internal material, which every cut face uses.
	UMaterialInterface* Slot = Cube->GetStaticMaterials()[0].MaterialInterface;
	// One slot gives two entries, the slot's material at 0 and the internal one at 1. The face
	// check below rests on this numbering.
	ASSERT_EQ(Asset->Materials.Num(), 2);
	EXPECT_EQ(Asset->Materials[0], Slot);
	EXPECT_EQ(Asset->Materials[1], Slot);
	EXPECT_TRUE(Slot->GetMaterial()->bUsedWithGeometryCollections);
	int32 InternalFaces = 0;
	for (int32 Face = 0; Face < Collection.NumElements(FGeometryCollection::FacesGroup); ++Face)
	{
		EXPECT_EQ(Collection.MaterialID[Face], Collection.Internal[Face] ? 1 : 0);
		InternalFaces += Collection.Internal[Face];
	}
	// Without an internal face the loop above would prove nothing about the cut faces' material.
	EXPECT_GT(InternalFaces, 0);
	EXPECT_TRUE(Asset->HasSimulationData());
	EXPECT_TRUE(Asset->HasRenderData());
	EXPECT_EQ(Asset->RenderTriangleCount, Collection.NumElements(FGeometryCollection::FacesGroup));

	// The cut's settings: no grout, a quarter of the smallest side between samples, the seed, islands split.
	const UE::Testing::FPlanarCutRequest Cut = UE::Testing::GetLastPlanarCutRequest();
	EXPECT_EQ(Cut.Grout, 0.0);
	// A quarter of the cube's 100 cm side.
	EXPECT_DOUBLE_EQ(Cut.CollisionSampleSpacing, 25.0);
	EXPECT_EQ(Cut.RandomSeed, 3);
	EXPECT_TRUE(Cut.bIncludeOutsideCellInOutput);
	EXPECT_TRUE(Cut.bSetDefaultInternalMaterialsFromCollection);
	EXPECT_TRUE(Cut.bSplitIslands);
	EXPECT_FALSE(Cut.bTransformCells);
	const UE::Testing::FConvexHullRequest Hulls = UE::Testing::GetLastConvexHullRequest();
	EXPECT_EQ(Hulls.FractionAllowRemove, 0.3);
	EXPECT_EQ(Hulls.SimplificationDistanceThreshold, 0.0);
	EXPECT_EQ(Hulls.CanExceedFraction, 0.5);
	EXPECT_EQ(Hulls.OverlapRemovalMethod, EConvexOverlapRemoval::All);
	EXPECT_EQ(Hulls.OverlapRemovalShrinkPercent, 0.0);

	// A second cut (elsewhere) is the same, bit for bit.
	UGeometryCollection* Again = Fracture(Cube, 10, 3, TEXT("/Game/Again"));
	ASSERT_NE(Again, nullptr);
	// Compared exactly, without a tolerance: the same seed must also give the same order of
	// vertices and faces.
	EXPECT_EQ(Again->GetGeometryCollection()->Vertex, Collection.Vertex);
	EXPECT_EQ(Again->GetGeometryCollection()->Indices, Collection.Indices);
	EXPECT_EQ(TeskuFracture::VoronoiSites(Cube->GetBoundingBox(), 10, 3), Sites);
}

TEST_F(FFractureTest, SitesFollowTheSeedsStreamZThenYThenXAndTheirCountIsClamped)
{
	// Seed 7 in the 100 cm cube: each coordinate is -50 + 100 x the next fraction.
	const FBox Box(FVector(-50), FVector(50));
	const TArray<FVector> Sites = TeskuFracture::VoronoiSites(Box, 2, 7);
	ASSERT_EQ(Sites.Num(), 2);
	// The first fraction drawn, about 0.531, gives Z = -50 + 53.1 = 3.13; the next, 0.548, gives Y
	// = 4.76, and 0.729 gives X = 22.93. Drawing the axes in another order would move the sites
	// and change the cut a given seed makes.
	EXPECT_EQ(Sites[0], FVector(22.931432723999023, 4.76078987121582, 3.1280517578125));
	EXPECT_EQ(Sites[1], FVector(-36.153435707092285, -31.881380081176758, -26.340174674987793));

	// Requests are held to between 2 and 200 sites: 0, 1 and -5 become 2, and 500 becomes 200.
	const struct
	{
		int32 Asked;
		int32 Used;
	} Counts[] = {{0, 2}, {1, 2}, {2, 2}, {-5, 2}, {64, 64}, {200, 200}, {500, 200}};
	for (const auto& Count : Counts) { EXPECT_EQ(TeskuFracture::VoronoiSites(Box, Count.Asked, 7).Num(), Count.Used) << Count.Asked; }
}

TEST_F(FFractureTest, AnLShapedMeshKeepsItsVolumeWithEveryIslandAPiece)
{
	// The L is three blocks of 50 cm, 125000 cubic cm each, hence the 375000 expected below.
	UStaticMesh* Mesh = MakeMesh(TEXT("/Game/Props"), TEXT("SM_Corner"), LShape(FVector(50)));
	UGeometryCollection* Asset = Fracture(Mesh, 5, 4, TEXT("/Game/Props"));
	ASSERT_NE(Asset, nullptr);
	EXPECT_EQ(Asset->GetPathName(), TEXT("/Game/Props/GC_Corner.GC_Corner"));
	// At least five, not exactly five: a cell that reaches both arms leaves two islands, each
	// counted as a piece.
	EXPECT_GE(Pieces(*Asset), 5);
	EXPECT_NEAR(CheckPieces(*Asset), 375000.0, 375.0);
	// Every piece is one connected part: a cell reaching both arms gives two pieces.
	const FGeometryCollection& Collection = *Asset->GetGeometryCollection();
	for (int32 Geometry = 0; Geometry < Pieces(*Asset); ++Geometry)
	{
		// Finds the connected parts by joining vertices. Each vertex starts as its own root, and
		// the number of roots left at the end is the number of parts.
		TArray<int32> Root;
		for (int32 Vertex = 0; Vertex < Collection.VertexCount[Geometry]; ++Vertex) { Root.Add(Vertex); }
		// Follows the links up to the vertex that points at itself. The loop ends because joins
		// below link one root to another and so never form a longer cycle.
		auto Find = [&Root](int32 V) { while (Root[V] != V) { V = Root[V]; } return V; };
		for (const FIntVector& T : LocalTriangles(Collection, Geometry))
		{
			// Joins a triangle's second and third corners to its first. Corners already in one
			// part just write the root back to itself. The corners index Root, so they must count
			// from 0 within the piece.
			Root[Find(T.Y)] = Find(T.X);
			Root[Find(T.Z)] = Find(T.X);
		}
		// A vertex that no triangle uses would remain its own root and count as a further part.
		TSet<int32> Parts;
		for (int32 Vertex = 0; Vertex < Root.Num(); ++Vertex) { Parts.Add(Find(Vertex)); }
		EXPECT_EQ(Parts.Num(), 1) << Geometry;
	}
}

TEST_F(FFractureTest, AFourCentimetrePaneBreaksIntoFourteen)
{
	UStaticMesh* Pane = MakeMesh(TEXT("/Game/Glass"), TEXT("SM_Pane"), Block(1, 1, 1, FVector(100, 4, 100), FVector(-50, -2, -50)));
	UGeometryCollection* Asset = Fracture(Pane, 14, 7, TEXT("/Game/Glass"));
	ASSERT_NE(Asset, nullptr);
	// The pane is convex and the sites lie inside its box, so each of the 14 cells gives one piece
	// and there are no islands to add to the count.
	EXPECT_EQ(Pieces(*Asset), 14);
	EXPECT_NEAR(CheckPieces(*Asset), 40000.0, 40.0);
	// The sample spacing never drops below 1 cm (a quarter of 4 cm would be exactly 1).
	EXPECT_DOUBLE_EQ(UE::Testing::GetLastPlanarCutRequest().CollisionSampleSpacing, 1.0);
}

TEST_F(FFractureTest, NamesDropOneMeshPrefixAndPathsStayOnWritableMounts)
{
	// The SM_ prefix is dropped once and in any case, so SM_SM_Rock keeps its second one, while
	// Tesku_ is not a mesh prefix and stays. A folder under /Temp is rebuilt below
	// /Game/Tesku/Fractures with the mount's name as its first folder.
	const struct
	{
		const TCHAR* Folder;
		const TCHAR* Mesh;
		const TCHAR* Path;
	} Cases[] = {
		{TEXT("/Game/Props"), TEXT("Rock"), TEXT("/Game/Props/GC_Rock")},
		{TEXT("/Game/Props"), TEXT("sm_Rock"), TEXT("/Game/Props/GC_Rock")},
		{TEXT("/Game/Props"), TEXT("SM_SM_Rock"), TEXT("/Game/Props/GC_SM_Rock")},
		{TEXT("/Tesku/Recipes/Meshes"), TEXT("Tesku_Block_Glass"), TEXT("/Tesku/Recipes/Meshes/GC_Tesku_Block_Glass")},
		{TEXT("/Temp/Scratch/Deep"), TEXT("SM_Crate"), TEXT("/Game/Tesku/Fractures/Temp/Scratch/Deep/GC_Crate")},
	};
	for (const auto& Case : Cases)
	{
		UPackage* Package = CreatePackage(*(FString(Case.Folder) + TEXT("/") + Case.Mesh));
		// An empty mesh is enough, as the path comes from the names alone.
		const UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(Case.Mesh), RF_Public | RF_Standalone);
		EXPECT_EQ(TeskuFracture::GeometryCollectionPathFor(Mesh), Case.Path) << TCHAR_TO_UTF8(Case.Mesh);
	}
	// Engine content is moved the same way, so the cut of an engine mesh gets a path in the
	// project.
	EXPECT_EQ(TeskuFracture::GeometryCollectionPathFor(BasicCube()), TEXT("/Game/Tesku/Fractures/Engine/BasicShapes/GC_Cube"));
	EXPECT_EQ(TeskuFracture::GeometryCollectionPathFor(nullptr), FString());
}

TEST_F(FFractureTest, FailuresSayWhyAndMakeNoAsset)
{
	UPackage* Bare = CreatePackage(TEXT("/Game/Props/SM_Hollow"));
	UStaticMesh* Hollow = NewObject<UStaticMesh>(Bare, TEXT("SM_Hollow"), RF_Public | RF_Standalone);
	const struct
	{
		UStaticMesh* Mesh;
		const TCHAR* Folder;
		const TCHAR* Error;
	} Cases[] = {
		{nullptr, TEXT("/Game/Props"), TEXT("No static mesh.")},
		{Hollow, TEXT("/Game/Props"), TEXT("SM_Hollow has no geometry to fracture (no mesh description?).")},
		{BasicCube(), TEXT("/Engine/BasicShapes"), TEXT("/Engine/BasicShapes is read-only content.")},
	};
	// Counts the packages in memory, whatever they are called, so one created under an unexpected
	// name shows up as well.
	auto CountPackages = []()
	{
		TArray<UObject*> Packages;
		GetObjectsOfClass(UPackage::StaticClass(), Packages);
		return Packages.Num();
	};
	for (const auto& Case : Cases)
	{
		// Counted anew for each case, just before the call, so that packages left by an earlier
		// case do not matter.
		const int32 PackagesBefore = CountPackages();
		FString Error;
		EXPECT_EQ(TeskuFracture::MakeGeometryCollection(Case.Mesh, 12, 7, Case.Folder, Error), nullptr);
		EXPECT_EQ(Error, Case.Error);
		// Without a mesh, or with a folder nothing may be written to, no package is made.
		if (Case.Mesh != Hollow) { EXPECT_EQ(CountPackages(), PackagesBefore) << TCHAR_TO_UTF8(Case.Error); }
	}
	// The hollow mesh is left out of the package count above, but it must not leave an asset
	// behind either.
	EXPECT_EQ(FindObject<UGeometryCollection>(nullptr, TEXT("/Game/Props/GC_Hollow.GC_Hollow")), nullptr);
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Engine/BasicShapes/GC_Cube")), nullptr);
}

TEST_F(FFractureTest, ThePhysicalMaterialComesWithTheMeshesCollisionOnly)
{
	UStaticMesh* Plain = MakeMesh(TEXT("/Game/Props"), TEXT("SM_Plain"), Block(1, 1, 1, FVector(40), FVector::ZeroVector));
	UStaticMesh* Oak = MakeMesh(TEXT("/Game/Props"), TEXT("SM_Oak"), Block(1, 1, 1, FVector(40), FVector::ZeroVector));
	// The physical material hangs on the body setup, so this has to exist before the material can
	// be assigned.
	Oak->CreateBodySetup();
	UPhysicalMaterial* Wood = NewObject<UPhysicalMaterial>(CreatePackage(TEXT("/Game/Physics/PM_Wood")), TEXT("PM_Wood"), RF_Public | RF_Standalone);
	Oak->GetBodySetup()->PhysMaterial = Wood;

	const UGeometryCollection* WithMaterial = Fracture(Oak, 4, 7, TEXT("/Game/Props"));
	const UGeometryCollection* Without = Fracture(Plain, 4, 7, TEXT("/Game/Props"));
	ASSERT_NE(WithMaterial, nullptr);
	ASSERT_NE(Without, nullptr);
	EXPECT_EQ(WithMaterial->PhysicsMaterial, Wood);
	// The density flag goes with the material: without one there is no density to take, so the
	// plain mesh's asset must leave it off.
	EXPECT_TRUE(WithMaterial->bDensityFromPhysicsMaterial);
	EXPECT_EQ(Without->PhysicsMaterial, nullptr);
	EXPECT_FALSE(Without->bDensityFromPhysicsMaterial);
}

TEST_F(FFractureTest, TheCutRunsOnAWorkerAndACancelledOneKeepsTheAssetAsItWas)
{
	UStaticMesh* Rock = MakeMesh(TEXT("/Game/Props"), TEXT("SM_Stone"), Block(2, 1, 1, FVector(30), FVector::ZeroVector));
	int32 Cuts = 0;
	bool bOnGameThread = false;
	// The hook runs on the cut's own thread, which is how it can tell where the cut happens. The
	// flag is only ever raised, so a single call on the game thread would be enough to fail the
	// check.
	TeskuFracture::SetBeforeCutForTesting([&Cuts, &bOnGameThread]
	{
		++Cuts;
		bOnGameThread |= IsInGameThread();
	});
	UGeometryCollection* First = Fracture(Rock, 6, 7, TEXT("/Game/Props"));
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(Cuts, 1);
	EXPECT_FALSE(bOnGameThread);
	EXPECT_EQ(Pieces(*First), 6);
	CheckPieces(*First);
	// A copy, not a reference: the next cut is aimed at this same asset, and a reference would
	// change along with it.
	const FGeometryCollection Before = *First->GetGeometryCollection();
	const int32 Version = First->GetStateVersion();

	// Cancels from inside the hook, when the job has begun but nothing has been cut yet. The other
	// piece count and seed would show if any of the new cut reached the asset.
	TeskuFracture::SetBeforeCutForTesting([] { CancelTeskuJobsOfKind(TeskuFracture::CutJobKind()); });
	FString Error;
	EXPECT_EQ(TeskuFracture::MakeGeometryCollection(Rock, 9, 8, TEXT("/Game/Props"), Error), nullptr);
	// Cleared before the checks. The hook is shared by all fractures, and left in place it would
	// cancel the next test's cut too.
	TeskuFracture::SetBeforeCutForTesting(nullptr);
	EXPECT_EQ(Error, TEXT("Cancelled."));
	// An unchanged version shows that the asset was not written and then restored, but left alone.
	EXPECT_EQ(First->GetStateVersion(), Version);
	EXPECT_EQ(First->GetGeometryCollection()->Vertex, Before.Vertex);
	EXPECT_EQ(First->GetGeometryCollection()->Indices, Before.Indices);
	EXPECT_EQ(Pieces(*First), 6);
}

TEST_F(FFractureTest, ARecutKeepsTheObjectAndAFailedOneItsContents)
{
	int32 Announced = 0;
	// Counts announcements of new GC_ assets. Filtering by name keeps other assets added
	// meanwhile, such as source meshes, out of the count.
	const FDelegateHandle Handle = FAssetRegistryModule::GetRegistry().OnAssetAdded().AddLambda([&Announced](const FAssetData& Data)
	{
		Announced += Data.AssetName.ToString().StartsWith(TEXT("GC_")) ? 1 : 0;
	});
	UStaticMesh* Rock = MakeMesh(TEXT("/Game/Props"), TEXT("SM_Rock"), Block(2, 1, 1, FVector(30), FVector::ZeroVector));
	UGeometryCollection* First = Fracture(Rock, 6, 7, TEXT("/Game/Props"));
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(Announced, 1);
	const int32 Version = First->GetStateVersion();

	UGeometryCollection* Second = Fracture(Rock, 9, 8, TEXT("/Game/Props"));
	// The same object is refilled, not replaced, so pointers and references to it still hold after
	// a re-cut.
	EXPECT_EQ(Second, First);
	EXPECT_EQ(Second->GetPathName(), TEXT("/Game/Props/GC_Rock.GC_Rock"));
	EXPECT_EQ(Pieces(*Second), 9);
	// The object's address does not change, so the version is what tells a holder that its
	// contents did.
	EXPECT_GT(Second->GetStateVersion(), Version);
	EXPECT_EQ(Announced, 1);
	EXPECT_EQ(Second->Materials.Num(), 2);

	// A mesh of the same name without geometry, cut into the same folder: the asset keeps its cut.
	const FGeometryCollection Before = *First->GetGeometryCollection();
	UPackage* Elsewhere = CreatePackage(TEXT("/Game/Broken/SM_Rock"));
	// The asset's name comes from the mesh's name and the folder is passed in, so this mesh from
	// another package aims at the same GC_Rock.
	UStaticMesh* Hollow = NewObject<UStaticMesh>(Elsewhere, TEXT("SM_Rock"), RF_Public | RF_Standalone);
	FString Error;
	EXPECT_EQ(TeskuFracture::MakeGeometryCollection(Hollow, 4, 7, TEXT("/Game/Props"), Error), nullptr);
	EXPECT_EQ(Error, TEXT("SM_Rock has no geometry to fracture (no mesh description?)."));
	EXPECT_EQ(First->GetGeometryCollection()->Vertex, Before.Vertex);
	EXPECT_EQ(First->GetGeometryCollection()->Indices, Before.Indices);
	EXPECT_EQ(First->Materials.Num(), 2);
	EXPECT_EQ(Announced, 1);
	// The handler holds a reference to a local of this test, while the registry lives on, so it
	// has to be removed before the function returns.
	FAssetRegistryModule::GetRegistry().OnAssetAdded().Remove(Handle);
}

TEST_F(FFractureTest, ACutIsSavedWithItsPackageAndLoadsBackWhole)
{
	UStaticMesh* Rock = MakeMesh(TEXT("/Game/Props"), TEXT("SM_Boulder"), Block(1, 1, 1, FVector(50), FVector::ZeroVector));
	UGeometryCollection* Asset = Fracture(Rock, 5, 7, TEXT("/Game/Props"));
	ASSERT_NE(Asset, nullptr);
	// Copied by value, as is the path below, because the asset itself is gone once the packages
	// are unloaded.
	const FGeometryCollection Cut = *Asset->GetGeometryCollection();
	const FString Path = Asset->GetPathName();
	const FString File = FPackageName::LongPackageNameToFilename(Asset->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
	FSavePackageArgs Args;
	Args.TopLevelFlags = RF_Public | RF_Standalone;
	ASSERT_TRUE(UPackage::SavePackage(Asset->GetPackage(), Asset, *File, Args));
	// With the package still in memory, LoadObject would find the old object and the file would
	// never be read.
	UE::Testing::UnloadPackages();
	// The vertices and faces are written as their bytes in sections of the file, not as records of numbers.
	FString Document;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(File, Document));
	EXPECT_TRUE(Document.Contains(TEXT("\"Vertex\":{\"type\":\"TArray<Vector3f>\",\"value\":{\"section\":")));
	EXPECT_TRUE(Document.Contains(TEXT("\"Indices\":{\"type\":\"TArray<IntVector>\",\"value\":{\"section\":")));

	const UGeometryCollection* Loaded = LoadObject<UGeometryCollection>(nullptr, *Path);
	ASSERT_NE(Loaded, nullptr);
	const FGeometryCollection& Read = *Loaded->GetGeometryCollection();
	EXPECT_EQ(Read.Vertex, Cut.Vertex);
	EXPECT_EQ(Read.Indices, Cut.Indices);
	EXPECT_EQ(Read.Internal, Cut.Internal);
	EXPECT_EQ(Read.Parent, Cut.Parent);
	EXPECT_EQ(Read.TransformToConvexIndex, Cut.TransformToConvexIndex);
	// Stops the test when the counts differ, before the first hull is indexed.
	ASSERT_EQ(Read.ConvexHull.Num(), Cut.ConvexHull.Num());
	EXPECT_EQ(Read.ConvexHull[0].Points, Cut.ConvexHull[0].Points);
	EXPECT_EQ(Loaded->Materials.Num(), 2);
	EXPECT_EQ(Loaded->SizeSpecificData[0].CollisionShapes[0].ImplicitType, EImplicitTypeEnum::Chaos_Implicit_Convex);
	EXPECT_TRUE(Loaded->HasSimulationData());
}

namespace
{
	/** The solid's surface with its triangles dealt in turn to groups of the given slot names. */
	FMeshDescription GroupedDescription(const FVoxelShape& Shape, const TArray<FName>& GroupNames)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		// The attributes have to be registered before the slot names and positions below can be
		// written.
		Attributes.Register();
		TArray<FPolygonGroupID> Groups;
		for (const FName Name : GroupNames)
		{
			Groups.Add(Mesh.CreatePolygonGroup());
			Attributes.GetPolygonGroupMaterialSlotNames()[Groups.Last()] = Name;
		}
		const FTriangleSoup Soup = Surface(Shape);
		TArray<FVertexID> Vertices;
		// Made backwards, so vertex indices are not the order triangles first use them in.
		for (int32 Index = Soup.Positions.Num() - 1; Index >= 0; --Index)
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = Soup.Positions[Index];
			// Inserting at the front undoes the backward loop, so Vertices[i] still stands for
			// position i. With three positions, vertices 0, 1 and 2 are made for positions 2, 1
			// and 0, and the array ends as 2, 1, 0.
			Vertices.Insert(Vertex, 0);
		}
		for (int32 Triangle = 0; Triangle < Soup.Triangles.Num(); ++Triangle)
		{
			const FIntVector& Corners = Soup.Triangles[Triangle];
			const FVertexInstanceID Instances[3] = {Mesh.CreateVertexInstance(Vertices[Corners.X]), Mesh.CreateVertexInstance(Vertices[Corners.Y]),
				Mesh.CreateVertexInstance(Vertices[Corners.Z])};
			// Triangles go round the groups by remainder: with three groups, triangles 0 to 3 land
			// in groups 0, 1, 2 and 0. Each group's faces are therefore scattered through the
			// mesh, so a conversion that sorted or merged them by group would show.
			Mesh.CreateTriangle(Groups[Triangle % Groups.Num()], TArrayView<const FVertexInstanceID>(Instances, 3));
		}
		return Mesh;
	}

	// Compares arrays exactly, so the order of vertices and faces must agree as well as their
	// values. Convex hulls are not compared; a caller that cares checks them itself.
	void ExpectSameGeometry(const FGeometryCollection& Actual, const FGeometryCollection& Expected, const char* What)
	{
		EXPECT_EQ(Actual.NumElements(FTransformCollection::TransformGroup), Expected.NumElements(FTransformCollection::TransformGroup)) << What;
		EXPECT_EQ(Actual.BoneName, Expected.BoneName) << What;
		EXPECT_EQ(Actual.Parent, Expected.Parent) << What;
		EXPECT_EQ(Actual.Vertex, Expected.Vertex) << What;
		EXPECT_EQ(Actual.Indices, Expected.Indices) << What;
		EXPECT_EQ(Actual.MaterialID, Expected.MaterialID) << What;
		EXPECT_EQ(Actual.Internal, Expected.Internal) << What;
		EXPECT_EQ(Actual.InternalMaterialIndex, Expected.InternalMaterialIndex) << What;
		EXPECT_EQ(Actual.FaceStart, Expected.FaceStart) << What;
		EXPECT_EQ(Actual.FaceCount, Expected.FaceCount) << What;
		EXPECT_EQ(Actual.VertexStart, Expected.VertexStart) << What;
		EXPECT_EQ(Actual.VertexCount, Expected.VertexCount) << What;
		EXPECT_EQ(Actual.BoundingBox.Min, Expected.BoundingBox.Min) << What;
		EXPECT_EQ(Actual.BoundingBox.Max, Expected.BoundingBox.Max) << What;
	}
	/** Counts the loop's passes in a fracture before its cut's job exists or has begun: those of the build's wait and the conversion. */
	struct FPassesBeforeCut
	{
		// Atomic because the hook sets it on the worker that runs the cut, while the frame handler
		// reads it from the loop.
		std::atomic<bool> bCutBegun = false;
		int32 Count = 0;
		FDelegateHandle Handle;

		FPassesBeforeCut()
		{
			// Both handlers keep a pointer to this object, so it must stay where it was built
			// until the destructor has taken them off.
			Handle = FCoreDelegates::OnBeginFrame.AddLambda([this]
			{
				if (bCutBegun.load()) { return; }
				// The job is listed before its hook fires. The flag alone would also count passes
				// in which the cut is merely waiting its turn.
				for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
				{
					if (Job->Kind == TeskuFracture::CutJobKind()) { return; }
				}
				++Count;
			});
			TeskuFracture::SetBeforeCutForTesting([this] { bCutBegun.store(true); });
		}
		~FPassesBeforeCut()
		{
			TeskuFracture::SetBeforeCutForTesting(nullptr);
			FCoreDelegates::OnBeginFrame.Remove(Handle);
		}

		/** The mesh cut into seven pieces in Folder, inside an undo step of its own when asked. */
		UGeometryCollection* Fracture(UStaticMesh* Mesh, const TCHAR* Folder, bool bInUndoStep)
		{
			// Starts both values afresh so one object can serve several cuts. Count then describes
			// the latest cut alone, and a caller has to copy it before the next one.
			bCutBegun.store(false);
			Count = 0;
			// The transaction opens when it is constructed, so the optional leaves it out entirely
			// when not asked for. Declared at function level, it stays open until the whole
			// fracture has returned.
			TOptional<FScopedTransaction> Step;
			if (bInUndoStep) { Step.Emplace(FText::FromString(TEXT("Fracture"))); }
			FString Error;
			// Piece count and seed are fixed so that two calls on equal meshes can be compared
			// exactly.
			UGeometryCollection* Asset = TeskuFracture::MakeGeometryCollection(Mesh, 7, 11, Folder, Error);
			EXPECT_NE(Asset, nullptr) << TCHAR_TO_UTF8(*Error);
			return Asset;
		}
	};
}

TEST_F(FFractureTest, AMeshCopiedForAWorkerConvertsAsTheEnginesConversionOnATableOfMeshes)
{
	UMaterial* Stone = NewObject<UMaterial>(CreatePackage(TEXT("/Game/Materials/M_Stone")), TEXT("M_Stone"), RF_Public | RF_Standalone);
	UMaterial* Moss = NewObject<UMaterial>(CreatePackage(TEXT("/Game/Materials/M_Moss")), TEXT("M_Moss"), RF_Public | RF_Standalone);
	// Each row is one rule for matching a polygon group to a material slot, or one way of scaling
	// the mesh. In the row of unnamed groups A takes slot 0, B slot 1, and C, which would be 2, is
	// held to the last slot, 1. The mirroring rows turn the solid inside out unless the winding is
	// handled, and both conversions must handle it alike.
	const struct
	{
		const char* Name;
		TArray<FName> Groups;
		TArray<FStaticMaterial> Slots;
		FVector BuildScale;
		FTransform Transform;
	} Cases[] = {
		{"one slot", {TEXT("Default")}, {FStaticMaterial(Stone, TEXT("Default"), TEXT("Default"))}, FVector::OneVector, FTransform::Identity},
		{"groups name their slots in the other order", {TEXT("Moss"), TEXT("Stone")},
			{FStaticMaterial(Stone, TEXT("Stone"), TEXT("Stone")), FStaticMaterial(Moss, TEXT("Moss"), TEXT("Moss"))}, FVector::OneVector, FTransform::Identity},
		{"a group found by its imported name", {TEXT("Imported"), TEXT("Stone")},
			{FStaticMaterial(Stone, TEXT("Stone"), TEXT("Stone")), FStaticMaterial(Moss, TEXT("Moss"), TEXT("Imported"))}, FVector::OneVector, FTransform::Identity},
		{"unnamed groups by index, held to the last slot", {TEXT("A"), TEXT("B"), TEXT("C")},
			{FStaticMaterial(nullptr, TEXT("Empty"), TEXT("Empty")), FStaticMaterial(Moss, TEXT("Moss"), TEXT("Moss"))}, FVector::OneVector, FTransform::Identity},
		{"no slots", {TEXT("Default"), TEXT("Other")}, {}, FVector::OneVector, FTransform::Identity},
		{"first slot unused: the internal material follows the lowest used", {TEXT("Moss")},
			{FStaticMaterial(Stone, TEXT("Stone"), TEXT("Stone")), FStaticMaterial(Moss, TEXT("Moss"), TEXT("Moss"))}, FVector::OneVector, FTransform::Identity},
		{"a build scale", {TEXT("Default")}, {FStaticMaterial(Stone, TEXT("Default"), TEXT("Default"))}, FVector(2.0, 0.5, 3.0), FTransform::Identity},
		{"a mirroring build scale", {TEXT("Default")}, {FStaticMaterial(Stone, TEXT("Default"), TEXT("Default"))}, FVector(-1.0, 1.0, 1.0), FTransform::Identity},
		{"a mirroring transform", {TEXT("Default")}, {FStaticMaterial(Stone, TEXT("Default"), TEXT("Default"))}, FVector(1.5),
			FTransform(FRotator(10.0, 20.0, 30.0), FVector(5.0, -7.0, 2.0), FVector(1.0, -2.0, 1.0))},
	};
	int32 Index = 0;
	for (const auto& Case : Cases)
	{
		const FString Name = FString::Printf(TEXT("SM_Case%d"), Index++);
		UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(TEXT("/Game/Cases/") + Name)), FName(*Name), RF_Public | RF_Standalone);
		// The block starts at (1, 2, 3) and not at the origin, so a scale or rotation applied in
		// the wrong order would shift the vertices.
		Mesh->CreateMeshDescription(0, GroupedDescription(Block(2, 2, 1, FVector(10.0), FVector(1.0, 2.0, 3.0)), Case.Groups));
		Mesh->GetStaticMaterials() = Case.Slots;
		// The build scale belongs to the first source model, which therefore has to exist before
		// the next line.
		if (Mesh->GetNumSourceModels() == 0) { Mesh->AddSourceModel(); }
		Mesh->GetSourceModel(0).BuildSettings.BuildScale3D = Case.BuildScale;
		// One entry per slot, in slot order and with nulls kept, because the faces' material
		// numbers refer to these positions.
		TArray<UMaterialInterface*> Materials;
		for (const FStaticMaterial& Slot : Case.Slots) { Materials.Add(Slot.MaterialInterface); }

		UGeometryCollection* Engine = NewObject<UGeometryCollection>(GetTransientPackage(), NAME_None, RF_Transient);
		ASSERT_TRUE(FGeometryCollectionEngineConversion::AppendStaticMesh(Mesh, Materials, Case.Transform, Engine, true, true, false, true)) << Case.Name;
		FTeskuFractureMeshCopy Copy;
		// Read takes what it needs from the mesh and the transform. AppendTo is then given no
		// engine object, just the number of materials, which is what lets the conversion run on a
		// worker.
		ASSERT_TRUE(Copy.Read(*Mesh, Case.Transform)) << Case.Name;
		EXPECT_EQ(Copy.NumTriangles(), Mesh->GetMeshDescription(0)->Triangles().Num()) << Case.Name;
		FGeometryCollection Converted;
		Copy.AppendTo(Converted, 0, Materials.Num());
		ExpectSameGeometry(Converted, *Engine->GetGeometryCollection(), Case.Name);
	}

	UStaticMesh* Hollow = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Cases/SM_Hollow")), TEXT("SM_Hollow"), RF_Public | RF_Standalone);
	FTeskuFractureMeshCopy Copy;
	// A mesh without a description makes Read answer false instead of giving an empty copy.
	EXPECT_FALSE(Copy.Read(*Hollow, FTransform::Identity));
}

TEST_F(FFractureTest, ALargeMeshConvertsWhileTheLoopRunsAndCutsAsInPlaceInsideAnUndoStep)
{
	UMaterial* Stone = NewObject<UMaterial>(CreatePackage(TEXT("/Game/Materials/M_Granite")), TEXT("M_Granite"), RF_Public | RF_Standalone);
	UStaticMesh* Rock = MakeMesh(TEXT("/Game/Props"), TEXT("SM_Crag"), Block(12, 10, 8, FVector(5.0), FVector::ZeroVector), Stone);
	// Ends the mesh's own build first. Passes spent waiting for it would otherwise be counted as
	// if the conversion had caused them.
	FStaticMeshCompilingManager::Get().FinishAllCompilation();

	FPassesBeforeCut Passes;
	// Lowers the size from which a mesh is converted on a worker to one triangle, so this modest
	// block counts as large.
	TeskuFracture::SetOffThreadTrianglesForTesting(1);
	const UGeometryCollection* InPlace = Passes.Fracture(Rock, TEXT("/Game/InPlace"), true);
	// Taken now, because the next call sets the count back to 0.
	const int32 InPlacePasses = Passes.Count;
	const UGeometryCollection* OnWorker = Passes.Fracture(Rock, TEXT("/Game/OnWorker"), false);
	const int32 WorkerPasses = Passes.Count;
	// Put back ahead of the first assertion, so a failed one cannot leave the threshold at 1 for
	// later tests.
	TeskuFracture::SetOffThreadTrianglesForTesting(0);

	ASSERT_NE(InPlace, nullptr);
	ASSERT_NE(OnWorker, nullptr);
	// Inside an undo step the loop must not run, or edits made in a pass could end up in the open
	// transaction.
	EXPECT_EQ(InPlacePasses, 0);
	EXPECT_GT(WorkerPasses, 0);
	ExpectSameGeometry(*OnWorker->GetGeometryCollection(), *InPlace->GetGeometryCollection(), "worker against in place");
	EXPECT_EQ(OnWorker->Materials, InPlace->Materials);
	// The slot's material and its internal twin. The outer parentheses keep the comma between the
	// braces from splitting the macro's arguments.
	EXPECT_EQ(OnWorker->Materials, (TArray<UMaterialInterface*>{Stone, Stone}));
	EXPECT_EQ(OnWorker->GetGeometryCollection()->ConvexHull.Num(), InPlace->GetGeometryCollection()->ConvexHull.Num());
	EXPECT_EQ(OnWorker->SizeSpecificData[0].CollisionShapes[0].ImplicitType, InPlace->SizeSpecificData[0].CollisionShapes[0].ImplicitType);
	EXPECT_EQ(Pieces(*OnWorker), 7);
	CheckPieces(*OnWorker);
}

TEST_F(FFractureTest, AMeshStillBuildingIsWaitedForWithTheLoopRunningExceptInsideAnUndoStep)
{
	IConsoleVariable* MinTriangles = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"));
	ASSERT_NE(MinTriangles, nullptr);
	const int32 DefaultMinTriangles = MinTriangles->GetInt();
	// With no minimum size even this small block builds asynchronously, which gives the test a
	// mesh that is still compiling.
	MinTriangles->Set(0);
	// Restores the setting on each way out, including the early return of a failed assertion.
	ON_SCOPE_EXIT { MinTriangles->Set(DefaultMinTriangles); };
	FPassesBeforeCut Passes;
	const struct
	{
		const TCHAR* Folder;
		bool bInUndoStep;
	} Cases[] = {{TEXT("/Game/Waited"), false}, {TEXT("/Game/WaitedInPlace"), true}};
	TArray<FGeometryCollection> Made;
	for (const auto& Case : Cases)
	{
		UStaticMesh* Rock = MakeMesh(Case.Folder, TEXT("SM_Scree"), Block(3, 2, 2, FVector(10.0), FVector::ZeroVector));
		// The test's precondition: had the build already ended, neither case would have anything
		// to wait for.
		ASSERT_TRUE(Rock->IsCompiling()) << TCHAR_TO_UTF8(Case.Folder);
		const UGeometryCollection* Asset = Passes.Fracture(Rock, Case.Folder, Case.bInUndoStep);
		ASSERT_NE(Asset, nullptr);
		// Both routes must have seen the build through, whether the loop ran meanwhile or the
		// thread simply waited.
		EXPECT_FALSE(Rock->IsCompiling());
		// The build's end arrives in a pass of the loop, so one runs at least whenever the loop may.
		EXPECT_EQ(Passes.Count > 0, !Case.bInUndoStep) << TCHAR_TO_UTF8(Case.Folder) << " " << Passes.Count;
		// Kept by value for the comparison after the loop: the waited cut at 0, the one made in
		// place at 1.
		Made.Add(*Asset->GetGeometryCollection());
	}
	ExpectSameGeometry(Made[0], Made[1], "waited with the loop running against in place");
}
