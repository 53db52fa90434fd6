// Mass and body settings from the collision volume and the package's density, the mass read back,
// density for a given mass, and pivots moved under meshes that sit far from them.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshTestMeshes.h"
#include "TempFolder.h"
#include "Templates/Casts.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

namespace
{
	// Builds the smallest package info that carries a density. Class must not be null, because its
	// first character is read; when it is empty Materials stays empty, so the case has no class to
	// pick a shell thickness by.
	FTeskuUsdAssetInfo MassInfo(float Density, bool bHollow = false, const TCHAR* Class = TEXT(""))
	{
		FTeskuUsdAssetInfo Info;
		Info.Enrichment.bValid = true;
		Info.Enrichment.DensityKgM3 = Density;
		Info.Enrichment.bHollow = bHollow;
		if (Class[0])
		{
			FTeskuMaterialInfo Material;
			Material.MaterialClass.Token = Class;
			Info.Enrichment.Materials.Add(Material);
		}
		return Info;
	}

	// Each test runs on a fresh fixture, so Warnings starts empty and Count starts at 0. Mesh
	// names such as /Game/Mass/SM_Box0 therefore repeat from test to test, which is why TearDown
	// unloads the packages.
	class FMassBuilderTest : public testing::Test
	{
	protected:
		void SetUp() override { UE::Testing::SetProjectDir(Project.Path()); }
		// gtest calls this before the fixture's members are destroyed, so the project directory is
		// reset while the temporary folder still exists.
		void TearDown() override
		{
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
		}

		/** A box mesh of the corners with, when asked, one box of simple collision over it. */
		UStaticMesh* BoxMesh(const FVector3f& Min, const FVector3f& Max, bool bCollision = true)
		{
			// The counter gives each mesh of a test its own package and object name; a repeated
			// name would make NewObject build over a mesh the test still holds.
			const FString Name = FString::Printf(TEXT("SM_Box%d"), Count++);
			UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(TEXT("/Game/Mass/") + Name)), UStaticMesh::StaticClass(), FName(*Name),
				RF_Public | RF_Standalone);
			*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(Min, Max);
			Mesh->CommitMeshDescription(0);
			Mesh->Build(true);
			if (bCollision)
			{
				// The mass comes from simple collision and not from the render triangles, so the
				// box added here is what gives the mesh a weight. Without it the mass functions
				// return 0.
				Mesh->CreateBodySetup();
				FKBoxElem Box;
				Box.Center = FVector((Min + Max) * 0.5f);
				// FKBoxElem takes full side lengths, not half extents: corners at -25 and 25 give
				// X = 50. Halving them would cut the volume, and every expected mass, to an
				// eighth.
				Box.X = Max.X - Min.X;
				Box.Y = Max.Y - Min.Y;
				Box.Z = Max.Z - Min.Z;
				Mesh->GetBodySetup()->AggGeom.BoxElems.Add(Box);
			}
			return Mesh;
		}

		// The cube stands on Z = 0 and is centred in X and Y. Side is in centimetres, so a side of
		// 50 gives 125000 cm^3, or 0.125 m^3.
		UStaticMesh* Cube(float Side) { return BoxMesh(FVector3f(-Side / 2, -Side / 2, 0), FVector3f(Side / 2, Side / 2, Side)); }

		FTempFolder Project;
		TArray<FString> Warnings;
		int32 Count = 0;
	};
}

// Runs one table through ApplyMassFromCollision and reads the result three ways: the returned
// mass, the fields of the body instance, and MeshMassKg. The limits for CCD and for the sleep
// family follow the table, since they need sizes right at the edge.
TEST_F(FMassBuilderTest, MassAndBodySettings)
{
	struct FCase
	{
		const TCHAR* Name;
		float Side;
		FTeskuUsdAssetInfo Info;
		float Mass;
		float Inertia;
		bool bCcd;
		ESleepFamily Sleep;
	};
	FTeskuUsdAssetInfo Ccd = MassInfo(1000.0f);
	Ccd.bEnableCcd = true;
	// Solid mass is volume times density: 0.125 m^3 at 1000 kg/m^3 is 125 kg. Hollow mass is
	// surface times shell thickness times density: the 50 cm cube has 1.5 m^2, so 1.5 * 0.0012 *
	// 1000 = 1.8 kg for metal and 1.5 * 0.003 * 1000 = 4.5 kg for a class with no thickness of its
	// own. The 4 cm concrete cube would give 0.0096 * 0.03 * 1000 = 0.288 kg as a shell, more than
	// its solid 0.064 kg, so the solid mass is the cap.
	const FCase Cases[] = {
		{TEXT("solid 50 cm cube"), 50.0f, MassInfo(1000.0f), 125.0f, 1.0f, false, ESleepFamily::Normal},
		{TEXT("hollow metal cube"), 50.0f, MassInfo(1000.0f, true, TEXT("metal")), 1.8f, 1.6f, false, ESleepFamily::Normal},
		{TEXT("hollow, class in capitals"), 50.0f, MassInfo(1000.0f, true, TEXT("Metal")), 1.8f, 1.6f, false, ESleepFamily::Normal},
		{TEXT("hollow, unknown class"), 50.0f, MassInfo(1000.0f, true, TEXT("metal_brass")), 4.5f, 1.6f, false, ESleepFamily::Normal},
		{TEXT("a thick shell weighs no more than the solid"), 4.0f, MassInfo(1000.0f, true, TEXT("concrete")), 0.064f, 1.6f, true, ESleepFamily::Sensitive},
		{TEXT("4.9 cm gets CCD"), 4.9f, MassInfo(1000.0f), 0.117649f, 1.0f, true, ESleepFamily::Sensitive},
		{TEXT("authored CCD at any size"), 50.0f, Ccd, 125.0f, 1.0f, true, ESleepFamily::Normal},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		UStaticMesh* Mesh = Cube(Case.Side);
		const float Mass = FTeskuPhysicsBuilder::ApplyMassFromCollision(Mesh, Case.Info, Warnings, nullptr);
		// The tolerance scales with the expected mass, since the table runs from 0.064 kg to 125
		// kg; one fixed tolerance would be too loose for the small cubes or too tight for the
		// large ones.
		EXPECT_NEAR(Mass, Case.Mass, Case.Mass * 1e-4);
		const FBodyInstance& Body = Mesh->GetBodySetup()->DefaultInstance;
		EXPECT_TRUE(Body.bOverrideMass);
		EXPECT_NEAR(Body.GetMassOverride(), Case.Mass, Case.Mass * 1e-4);
		// Hollow bodies expect 1.6 and solid ones 1.0, even where the hollow mass was capped at
		// the solid one: the scale follows the hollow flag and not the mass.
		EXPECT_FLOAT_EQ(Body.InertiaTensorScale.X, Case.Inertia);
		EXPECT_EQ(Body.bUseCCD, Case.bCcd);
		EXPECT_EQ(Body.SleepFamily, Case.Sleep);
		// Reads the mass back from the mesh alone, without the package info, so it has to agree
		// with the override just written.
		EXPECT_NEAR(FTeskuPhysicsBuilder::MeshMassKg(Mesh), Case.Mass, Case.Mass * 1e-4);
	}
	// All the cases share one list, so this single check proves that none of them warned,
	// including the class with no thickness of its own.
	EXPECT_TRUE(Warnings.IsEmpty()) << FString::Join(Warnings, TEXT("\n")).ToUtf8();

	// The size limit for CCD is exclusive: 4.9 cm in the table turns it on, and 5 cm here leaves
	// it off.
	UStaticMesh* Five = Cube(5.0f);
	FTeskuPhysicsBuilder::ApplyMassFromCollision(Five, MassInfo(1000.0f), Warnings, nullptr);
	EXPECT_FALSE(Five->GetBodySetup()->DefaultInstance.bUseCCD) << "5 cm exactly";
	// Pins the sleep limit from both sides. A slab of 10 x 10 x 4 cm holds 400 cm^3 and weighs 0.4
	// kg, which is Sensitive; at 5 cm it weighs 0.5 kg, which is already Normal.
	for (const TPair<float, ESleepFamily> Case : {TPair<float, ESleepFamily>(4.0f, ESleepFamily::Sensitive), TPair<float, ESleepFamily>(5.0f, ESleepFamily::Normal)})
	{
		UStaticMesh* Slab = BoxMesh(FVector3f(0, 0, 0), FVector3f(10, 10, Case.Key));
		EXPECT_NEAR(FTeskuPhysicsBuilder::ApplyMassFromCollision(Slab, MassInfo(1000.0f), Warnings, nullptr), Case.Key / 10.0f, 1e-5);
		EXPECT_EQ(Slab->GetBodySetup()->DefaultInstance.SleepFamily, Case.Value) << Case.Key / 10.0f << " kg";
	}
}

// Covers what ApplyMassFromCollision writes besides the mass, and what it must leave untouched
// when a value, the density or the collision is absent. The steps share Warnings, so their order
// matters: the silent cases run before the first one that warns.
TEST_F(FMassBuilderTest, DampingsDensitiesAndWhatIsLeftAlone)
{
	FTeskuUsdAssetInfo Damped = MassInfo(1000.0f);
	// Only the linear damping is authored; the angular one keeps the info's default, which must
	// not be copied onto the body.
	Damped.LinearDamping = 0.05f;
	UStaticMesh* Mesh = Cube(50.0f);
	// Both values are taken before the call, so the checks compare with this body's own defaults
	// and not with numbers written into the test.
	const float LinearBefore = Mesh->GetBodySetup()->DefaultInstance.LinearDamping;
	const float AngularBefore = Mesh->GetBodySetup()->DefaultInstance.AngularDamping;
	FTeskuPhysicsBuilder::ApplyMassFromCollision(Mesh, Damped, Warnings, nullptr);
	EXPECT_FLOAT_EQ(Mesh->GetBodySetup()->DefaultInstance.LinearDamping, 0.05f);
	EXPECT_FLOAT_EQ(Mesh->GetBodySetup()->DefaultInstance.AngularDamping, AngularBefore) << "-1 is not authored";
	// Guards the test itself: were the default already 0.05, the linear check above would pass
	// without anything being written.
	EXPECT_NE(LinearBefore, 0.05f);

	// No density, no collision: nothing, silently.
	UStaticMesh* Plain = Cube(50.0f);
	EXPECT_EQ(FTeskuPhysicsBuilder::ApplyMassFromCollision(Plain, FTeskuUsdAssetInfo(), Warnings, nullptr), 0.0f);
	EXPECT_FALSE(Plain->GetBodySetup()->DefaultInstance.bOverrideMass);
	UStaticMesh* Bare = BoxMesh(FVector3f(0, 0, 0), FVector3f(10, 10, 10), false);
	// The density is present this time, so the 0 comes from the absent collision box alone.
	EXPECT_EQ(FTeskuPhysicsBuilder::ApplyMassFromCollision(Bare, MassInfo(1000.0f), Warnings, nullptr), 0.0f);
	EXPECT_EQ(FTeskuPhysicsBuilder::MeshMassKg(Bare), 0.0f);
	EXPECT_TRUE(Warnings.IsEmpty());

	// A flat box has no volume: a warning, no override, the inertia scale still set.
	UStaticMesh* Flat = BoxMesh(FVector3f(0, 0, 0), FVector3f(10, 10, 0));
	// A scale of 3 is set first so that the 1 read afterwards must have been written by the call;
	// a fresh body could hold 1 already.
	Flat->GetBodySetup()->DefaultInstance.SetInertiaTensorScale(FVector(3.0));
	EXPECT_EQ(FTeskuPhysicsBuilder::ApplyMassFromCollision(Flat, MassInfo(1000.0f), Warnings, nullptr), 0.0f);
	EXPECT_FALSE(Flat->GetBodySetup()->DefaultInstance.bOverrideMass);
	EXPECT_FLOAT_EQ(Flat->GetBodySetup()->DefaultInstance.InertiaTensorScale.X, 1.0f);
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("Could not compute a mass from the collision volume; Unreal's density-based mass applies.")}));

	// The asset's own material takes the density of that mass; a shared one is named.
	Warnings.Reset();
	UPhysicalMaterial* Own = NewObject<UPhysicalMaterial>(CreatePackage(TEXT("/Game/Mass/PM_Own")), UPhysicalMaterial::StaticClass(), TEXT("PM_Own"),
		RF_Public | RF_Standalone);
	UStaticMesh* Hollow = Cube(50.0f);
	const float Mass = FTeskuPhysicsBuilder::ApplyMassFromCollision(Hollow, MassInfo(1000.0f, true, TEXT("metal")), Warnings, Own);
	// Unreal's density is in g/cm^3, so the mass is turned into grams and spread over the solid
	// collision volume: 1.8 kg gives 1800 / 125000 = 0.0144. The body then weighs the shell's mass
	// although its collision is solid.
	EXPECT_NEAR(Own->Density, Mass * 1000.0f / 125000.0f, 1e-6);
	// Unreal raises the computed mass to this power. At 1 the mass is plainly density times
	// volume; any other power would make the density derived from a mass give a different one
	// back.
	EXPECT_FLOAT_EQ(Own->RaiseMassToPower, 1.0f);
	UPhysicalMaterial* Shared = NewObject<UPhysicalMaterial>(CreatePackage(TEXT("/Game/Mass/PM_Shared")), UPhysicalMaterial::StaticClass(), TEXT("PM_Shared"),
		RF_Public | RF_Standalone);
	UStaticMesh* WithShared = Cube(50.0f);
	// The material is put on the body itself and null is passed as the asset's own, which is how
	// the call tells a shared material from one whose density it may set.
	WithShared->GetBodySetup()->PhysMaterial = Shared;
	FTeskuPhysicsBuilder::ApplyMassFromCollision(WithShared, MassInfo(1000.0f), Warnings, nullptr);
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("The body uses the shared physical material PM_Shared: placed actors weigh by its density, not Tesku's 125.00 kg.")}));

	// Without an override the mass comes from the material's density.
	UStaticMesh* ByDensity = BoxMesh(FVector3f(0, 0, 0), FVector3f(10, 10, 10));
	ByDensity->GetBodySetup()->PhysMaterial = Shared;
	// Sets the density that makes this collision weigh 2 kg: 2000 g over 1000 cm^3 is 2 g/cm^3. No
	// override is written, so MeshMassKg below has to go through the material.
	ASSERT_TRUE(FTeskuPhysicsBuilder::SetDensityForMass(Shared, ByDensity, 2.0f));
	EXPECT_FLOAT_EQ(Shared->Density, 2.0f) << "2 kg on 1000 cm^3";
	EXPECT_FLOAT_EQ(Shared->RaiseMassToPower, 1.0f);
	EXPECT_NEAR(FTeskuPhysicsBuilder::MeshMassKg(ByDensity), 2.0f, 1e-5);
	// A mass of 0, a mesh with no collision volume and a null material are each refused, and the
	// density check after them shows that a refused call leaves the earlier value in place.
	EXPECT_FALSE(FTeskuPhysicsBuilder::SetDensityForMass(Shared, ByDensity, 0.0f));
	EXPECT_FALSE(FTeskuPhysicsBuilder::SetDensityForMass(Shared, Bare, 2.0f));
	EXPECT_FALSE(FTeskuPhysicsBuilder::SetDensityForMass(nullptr, ByDensity, 2.0f));
	EXPECT_FLOAT_EQ(Shared->Density, 2.0f);
}

// Checks that two materials on one collider keep the ratio of their real densities. The volume is
// the same for both, so it cancels out.
TEST_F(FMassBuilderTest, ALooksDensityRatio)
{
	// The original at 700 kg/m^3; a look at 7850 kg/m^3 set on the same collider.
	UStaticMesh* Mesh = Cube(20.0f);
	UPhysicalMaterial* Original = NewObject<UPhysicalMaterial>(CreatePackage(TEXT("/Game/Mass/PM_Original")), UPhysicalMaterial::StaticClass(),
		TEXT("PM_Original"), RF_Public | RF_Standalone);
	UPhysicalMaterial* Look = NewObject<UPhysicalMaterial>(CreatePackage(TEXT("/Game/Mass/PM_Look")), UPhysicalMaterial::StaticClass(), TEXT("PM_Look"),
		RF_Public | RF_Standalone);
	const float Base = FTeskuPhysicsBuilder::ApplyMassFromCollision(Mesh, MassInfo(700.0f), Warnings, Original);
	// ComputeMassKg only works the mass out, while ApplyMassFromCollision writes it. The 20 cm
	// cube is 0.008 m^3, so the original weighs 5.6 kg and the look 62.8 kg.
	const float LookMass = FTeskuPhysicsBuilder::ComputeMassKg(Mesh, MassInfo(7850.0f));
	ASSERT_TRUE(FTeskuPhysicsBuilder::SetDensityForMass(Look, Mesh, LookMass));
	// 62.8 / 5.6 = 7850 / 700 = 11.214286.
	EXPECT_NEAR(Look->Density / Original->Density, 11.214286, 1e-4);
	// The mesh must still report the original's 5.6 kg: neither computing the look's mass nor
	// setting its density may touch the body.
	EXPECT_NEAR(FTeskuPhysicsBuilder::MeshMassKg(Mesh), Base, Base * 0.02);
}

TEST_F(FMassBuilderTest, PivotsFarFromTheMeshAreMovedUnderIt)
{
	UStaticMesh* Far = BoxMesh(FVector3f(10, -20, 5), FVector3f(50, 20, 25), false);
	// The box's middle lies at X = 30 and Y = 0, so the vertices shift by -30 cm in X. Z keeps its
	// 5 to 25, because the pivot goes under the middle and not to the bottom of the mesh.
	ASSERT_TRUE(FTeskuPhysicsBuilder::CentrePivotUnderMesh(Far, Warnings));
	const FBox Moved = FTeskuPhysicsBuilder::CollectLod0Geometry(Far).Bounds;
	EXPECT_TRUE(Moved.Equals(FBox(FVector(-20, -20, 5), FVector(20, 20, 25)), 1e-3)) << Moved.ToString().ToUtf8();
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("The mesh sat 0.30 m from its pivot; moved it so the pivot is under its middle.")}));

	UStaticMesh* Small = BoxMesh(FVector3f(6, -2, 0), FVector3f(10, 2, 4), false);
	// The middle is at X = 8 and Y = 0. A refused move returns false, adds no warning and leaves
	// the vertices where they were.
	EXPECT_FALSE(FTeskuPhysicsBuilder::CentrePivotUnderMesh(Small, Warnings)) << "8 cm is inside the 10 cm threshold";
	EXPECT_TRUE(FTeskuPhysicsBuilder::CollectLod0Geometry(Small).Bounds.Equals(FBox(FVector(6, -2, 0), FVector(10, 2, 4)), 1e-3));
	EXPECT_FALSE(FTeskuPhysicsBuilder::CentrePivotUnderMesh(nullptr, Warnings));
	// Still the one message from the first mesh, so neither the small mesh nor the null one added
	// any.
	EXPECT_EQ(Warnings.Num(), 1);

	const FTeskuLod0Geometry Geometry = FTeskuPhysicsBuilder::CollectLod0Geometry(Small);
	EXPECT_TRUE(Geometry.IsUsable());
	// Indices is a flat list with three entries for each triangle.
	EXPECT_EQ(Geometry.Indices.Num() % 3, 0);
	EXPECT_FALSE(FTeskuPhysicsBuilder::CollectLod0Geometry(nullptr).IsUsable());
}

TEST_F(FMassBuilderTest, TheLod0CopySkipsFreedSlotsAndKeepsEveryVertexInItsOrder)
{
	// A box whose first triangle and an added vertex no face uses were freed again, and a vertex no
	// face uses that stays: the copy is dense, in the description's order, and the bounds hold every vertex.
	UStaticMesh* Mesh = BoxMesh(FVector3f(0, 0, 0), FVector3f(10, 20, 30), false);
	FMeshDescription& Description = *Mesh->GetMeshDescription(0);
	// Freed is created before Lone so that deleting it leaves a hole in front of a vertex that
	// stays. From there on a slot number is no longer the place in a dense list, and a copy that
	// used slot numbers as indices would be off by one for Lone.
	const FVertexID Freed = Description.CreateVertex();
	const FVertexID Lone = Description.CreateVertex();
	TVertexAttributesRef<FVector3f> Positions = FStaticMeshAttributes(Description).GetVertexPositions();
	Positions[Freed] = FVector3f(-500, -500, -500);
	Positions[Lone] = FVector3f(0, 0, 90);
	Description.DeleteVertex(Freed);
	// Taking the first triangle puts a hole at the very start of the triangle slots as well.
	const FTriangleID FirstTriangle = *Description.Triangles().GetElementIDs().begin();
	Description.DeleteTriangle(FirstTriangle);
	Mesh->CommitMeshDescription(0);

	// What the copy must hold, worked out a vertex and a corner at a time.
	auto ExpectCopyOf = [](const UStaticMesh* Of, const char* Name) {
		const FMeshDescription& Kept = *Of->GetMeshDescription(0);
		const FTeskuLod0Geometry Geometry = FTeskuPhysicsBuilder::CollectLod0Geometry(Of);
		TArray<FVector3f> ExpectedVertices;
		TMap<int32, int32> IndexOfSlot;
		FBox ExpectedBounds(ForceInit);
		for (const FVertexID Vertex : Kept.Vertices().GetElementIDs())
		{
			// Maps a slot number to its place in the dense list. With slots 0, 1 and 3 in use,
			// slot 3 maps to 2.
			IndexOfSlot.Add(Vertex.GetValue(), ExpectedVertices.Num());
			ExpectedVertices.Add(FStaticMeshConstAttributes(Kept).GetVertexPositions()[Vertex]);
			ExpectedBounds += FVector(ExpectedVertices.Last());
		}
		TArray<uint32> ExpectedIndices;
		for (const FTriangleID Triangle : Kept.Triangles().GetElementIDs())
		{
			for (const FVertexID Vertex : Kept.GetTriangleVertices(Triangle)) { ExpectedIndices.Add(uint32(IndexOfSlot.FindChecked(Vertex.GetValue()))); }
		}
		EXPECT_TRUE(Geometry.Vertices == ExpectedVertices) << Name;
		EXPECT_TRUE(Geometry.Indices == ExpectedIndices) << Name;
		EXPECT_EQ(Geometry.Indices.Num(), Kept.Triangles().Num() * 3) << Name;
		// A tolerance of 0 is possible because both boxes are grown from the same float positions,
		// with no arithmetic in between.
		EXPECT_TRUE(Geometry.Bounds.Equals(ExpectedBounds, 0.0)) << Name;
		return Geometry.Bounds;
	};
	const FBox Bounds = ExpectCopyOf(Mesh, "freed slots");
	// The Z of 90 comes from the lone vertex, so vertices that no face uses count; the freed one
	// at -500 would show up in every minimum.
	EXPECT_TRUE(Bounds.Equals(FBox(FVector(0, 0, 0), FVector(10, 20, 90)), 1e-4)) << Bounds.ToString().ToUtf8();

	// A grid with no freed slot and more corners than one range of the threads holds, its vertices
	// numbered apart from the order the triangles name them in.
	UStaticMesh* Grid = BoxMesh(FVector3f(0, 0, 0), FVector3f(1, 1, 1), false);
	{
		FMeshDescription Made;
		FStaticMeshAttributes(Made).Register();
		// 100 x 100 cells give 101 * 101 = 10201 vertices and 20000 triangles, which is 60000
		// corners.
		constexpr int32 Side = 100;
		const FVertexID First = Made.CreateVertices((Side + 1) * (Side + 1));
		TVertexAttributesRef<FVector3f> GridPositions = FStaticMeshAttributes(Made).GetVertexPositions();
		for (int32 Index = 0; Index < (Side + 1) * (Side + 1); ++Index)
		{
			GridPositions[FVertexID(First.GetValue() + Index)] = FVector3f(float(Index % (Side + 1)), float(Index / (Side + 1)), float(Index % 13));
		}
		TArray<FVertexID> CornerVertices;
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const int32 A = Y * (Side + 1) + X, B = A + 1, C = A + Side + 1, D = C + 1;
				// The first cell has A = 0, B = 1, C = 101 and D = 102, so its triangles name 102,
				// 1, 0 and then 0, 101, 102. A copy that numbered vertices by first use would
				// differ from the description's order at once. The corner numbers serve as vertex
				// IDs directly because a new description counts from 0.
				for (const int32 Corner : {D, B, A, A, C, D}) { CornerVertices.Add(FVertexID(Corner)); }
			}
		}
		const int32 FirstInstance = Made.CreateVertexInstances(CornerVertices).GetValue();
		TArray<FVertexInstanceID> Corners;
		for (int32 Index = 0; Index < CornerVertices.Num(); ++Index) { Corners.Add(FVertexInstanceID(FirstInstance + Index)); }
		Made.CreateTriangles(Made.CreatePolygonGroup(), Corners);
		*Grid->CreateMeshDescription(0) = MoveTemp(Made);
		Grid->CommitMeshDescription(0);
	}
	// Keeps the case meaningful: if Side were lowered so far that this fails, the grid would no
	// longer reach the size it is there to test.
	ASSERT_GT(Grid->GetMeshDescription(0)->Triangles().Num(), 16 * 1024);
	ExpectCopyOf(Grid, "no freed slot");

	// The pivot goes by the same box: the lone vertex raises it, the freed one is left out.
	UStaticMesh* Far = BoxMesh(FVector3f(100, 100, 0), FVector3f(120, 140, 10), false);
	FMeshDescription& FarDescription = *Far->GetMeshDescription(0);
	const FVertexID Outside = FarDescription.CreateVertex();
	FStaticMeshAttributes(FarDescription).GetVertexPositions()[Outside] = FVector3f(-1000, -1000, 0);
	FarDescription.DeleteVertex(Outside);
	const FVertexID Wide = FarDescription.CreateVertex();
	// The box now spans X 100 to 180 and Y 100 to 140, so its middle is (140, 120) and the moved
	// bounds run from -40 to 40 and from -20 to 20. Had the freed vertex at -1000 counted, the
	// middle would lie at X = -410.
	FStaticMeshAttributes(FarDescription).GetVertexPositions()[Wide] = FVector3f(180, 100, 0);
	Far->CommitMeshDescription(0);
	ASSERT_TRUE(FTeskuPhysicsBuilder::CentrePivotUnderMesh(Far, Warnings));
	EXPECT_TRUE(FTeskuPhysicsBuilder::CollectLod0Geometry(Far).Bounds.Equals(FBox(FVector(-40, -20, 0), FVector(40, 20, 10)), 1e-3));
}
