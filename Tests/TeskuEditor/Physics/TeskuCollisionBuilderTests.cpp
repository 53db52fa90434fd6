// Simple collision from the package's colliders: which shapes each approximation gives, the
// trace complexity and profile, the fall-backs and their warnings.
#include <atomic>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "HAL/PlatformProcess.h"
#include "Import/TeskuHullsAhead.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"
#include "TempFolder.h"
#include "Jobs/TeskuJobWait.h"
#include "TeskuJobDrain.h"
#include "TestSphereMesh.h"
#include "Testing/ConvexDecompTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "Testing/PhysicsTesting.h"
#include "UObject/Package.h"

namespace
{
	using EApprox = ETeskuColliderApproximation;

	// Sets only the approximation and the enabled flag. The other fields keep the type's defaults,
	// so the cases below differ in nothing else.
	FTeskuUsdCollider Collider(EApprox Approximation, bool bEnabled = true)
	{
		FTeskuUsdCollider Made;
		Made.Approximation = Approximation;
		Made.bEnabled = bEnabled;
		return Made;
	}

	// Takes the array by value, so a case can write its colliders as a braced list. An empty list
	// stands for a package without colliders, which UsdThenConvex answers with one convex hull.
	FTeskuUsdAssetInfo CollisionInfo(TArray<FTeskuUsdCollider> Colliders, bool bRigid = false)
	{
		FTeskuUsdAssetInfo Info;
		Info.Colliders = MoveTemp(Colliders);
		Info.bRigidBody = bRigid;
		return Info;
	}

	// Three corners in the plane Z = 0 enclose no volume. The tests use this as a mesh that is
	// validly described but gives no hull.
	FMeshDescription MakeOneTriangle()
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		// The attributes have to be registered before the vertex positions are fetched and written
		// below.
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		TArray<FVertexInstanceID> Corners;
		for (const FVector3f& P : {FVector3f(0, 0, 0), FVector3f(10, 0, 0), FVector3f(0, 10, 0)})
		{
			const FVertexID V = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[V] = P;
			// CreateTriangle takes vertex instances, not vertices, so each corner needs both.
			Corners.Add(Mesh.CreateVertexInstance(V));
		}
		Mesh.CreateTriangle(Group, Corners);
		return Mesh;
	}

	// Points the project folder at a temporary one and makes the meshes. The hooks, thresholds and
	// engine switches that the tests set outlive the fixture object, so TearDown has to put each
	// of them back or the next test would inherit it.
	class FCollisionBuilderTest : public testing::Test
	{
	protected:
		void SetUp() override { UE::Testing::SetProjectDir(Project.Path()); }
		void TearDown() override
		{
			// The hooks capture locals of the test body by reference, and these are gone once
			// TearDown runs. The hook is therefore cleared first, before the drain gives left-over
			// jobs time to go on.
			FTeskuPhysicsBuilder::SetBeforeHullsForTesting(nullptr);
			// -1 brings back the built-in threshold rather than setting one.
			FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(-1);
			// Jobs end before the switches change and the packages are unloaded, so none is still
			// at work on a mesh of this test.
			DrainTeskuJobs();
			UE::Testing::SetConvexDecompositionYieldsNothing(false);
			UE::Testing::SetBodySetupCreationRefused(false);
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
		}

		// Makes a mesh in a package of its own. Count makes each name new within a test: the first
		// mesh is /Game/Collision/SM_Collision0, the next SM_Collision1. Each test starts again at
		// 0, which works because TearDown unloads the packages.
		UStaticMesh* MeshOf(FMeshDescription&& Description)
		{
			const FString Name = FString::Printf(TEXT("SM_Collision%d"), Count++);
			UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*(TEXT("/Game/Collision/") + Name)), UStaticMesh::StaticClass(), FName(*Name),
				RF_Public | RF_Standalone);
			*Mesh->CreateMeshDescription(0) = MoveTemp(Description);
			// Writing the description is not enough; the commit hands it to the mesh as its source
			// geometry.
			Mesh->CommitMeshDescription(0);
			return Mesh;
		}
		/** A 50 cm cube standing on the origin. */
		UStaticMesh* Cube() { return MeshOf(UE::Testing::MakeBox(FVector3f(-25, -25, 0), FVector3f(25, 25, 50))); }
		// The mesh for cases that need several hulls: the decomposition splits it into as many as
		// 16, where one hull is enough for the cube.
		UStaticMesh* Sphere() { return MeshOf(UE::Tests::LatLongSphere(30.0f, 16, 24)); }

		// Shifts the vertices themselves and commits them, rather than placing the mesh elsewhere.
		// Hulls worked out from the earlier vertices no longer fit afterwards.
		static void Move(UStaticMesh* Mesh, const FVector& By)
		{
			FStaticMeshOperations::ApplyTransform(*Mesh->GetMeshDescription(0), FTransform(By), true);
			Mesh->CommitMeshDescription(0);
		}

		// Compares vertices and indices exactly and in order, with no tolerance, so both meshes
		// must come from the same geometry and settings. Both need a body setup before the call. A
		// differing count ends only this helper, and the calling test goes on.
		static void ExpectSameConvexHulls(const UStaticMesh* Made, const UStaticMesh* Expected, const char* Name)
		{
			const TArray<FKConvexElem>& A = Made->GetBodySetup()->AggGeom.ConvexElems;
			const TArray<FKConvexElem>& B = Expected->GetBodySetup()->AggGeom.ConvexElems;
			ASSERT_EQ(A.Num(), B.Num()) << Name;
			for (int32 Index = 0; Index < A.Num(); ++Index)
			{
				EXPECT_EQ(A[Index].VertexData, B[Index].VertexData) << Name << " hull " << Index;
				EXPECT_EQ(A[Index].IndexData, B[Index].IndexData) << Name << " hull " << Index;
			}
		}

		FTempFolder Project;
		// The list handed to the builds. Tests empty it between cases, as a build does not
		// necessarily start it afresh.
		TArray<FString> Warnings;
		int32 Count = 0;
	};
}

// Each case builds on a mesh of its own, so no shapes are left over from the case before.
TEST_F(FCollisionBuilderTest, ShapesForTheColliders)
{
	struct FCase
	{
		const TCHAR* Name;
		FTeskuUsdAssetInfo Info;
		ETeskuCollisionMode Mode;
		// Picks the sphere instead of the cube, and with it the vertex limit checked per hull: 32
		// for decomposed hulls, 64 for a single one.
		bool bSphereMesh;
		int32 Boxes;
		int32 Spheres;
		// A range, because the number of parts in a decomposition is not fixed here: 2 to 16.
		// Cases with one hull use 1 and 1, and cases without hulls 0 and 0.
		int32 MinHulls;
		int32 MaxHulls;
		ECollisionTraceFlag Trace;
		const TCHAR* Profile;
	};
	const ETeskuCollisionMode Usd = ETeskuCollisionMode::UsdThenConvex;
	// Static None and Sdf colliders give no shapes: CTF_UseComplexAsSimple lets the triangles
	// answer simple queries too. A simulated body cannot collide that way, so the rigid
	// MeshSimplification case expects 2 to 16 hulls instead, with the PhysicsActor profile.
	const FCase Cases[] = {
		{TEXT("a box and a hull"), CollisionInfo({Collider(EApprox::BoundingCube), Collider(EApprox::ConvexHull)}), Usd, false, 1, 0, 1, 1, CTF_UseSimpleAndComplex, TEXT("BlockAll")},
		{TEXT("one approximation on two colliders builds once"), CollisionInfo({Collider(EApprox::ConvexHull), Collider(EApprox::ConvexHull)}), Usd, false, 0, 0, 1, 1,
			CTF_UseSimpleAndComplex, TEXT("BlockAll")},
		{TEXT("a disabled collider is ignored"), CollisionInfo({Collider(EApprox::BoundingCube, false), Collider(EApprox::BoundingSphere)}), Usd, false, 0, 1, 0, 0,
			CTF_UseSimpleAndComplex, TEXT("BlockAll")},
		{TEXT("every collider disabled: one hull"), CollisionInfo({Collider(EApprox::BoundingCube, false)}), Usd, false, 0, 0, 1, 1, CTF_UseSimpleAndComplex, TEXT("BlockAll")},
		{TEXT("no colliders: one hull"), CollisionInfo({}), Usd, false, 0, 0, 1, 1, CTF_UseSimpleAndComplex, TEXT("BlockAll")},
		{TEXT("Convex ignores the colliders"), CollisionInfo({Collider(EApprox::BoundingSphere)}), ETeskuCollisionMode::Convex, false, 0, 0, 1, 1,
			CTF_UseSimpleAndComplex, TEXT("BlockAll")},
		{TEXT("a static plain-mesh collider uses the triangles"), CollisionInfo({Collider(EApprox::None), Collider(EApprox::Sdf)}), Usd, false, 0, 0, 0, 0,
			CTF_UseComplexAsSimple, TEXT("BlockAll")},
		{TEXT("a rigid plain-mesh collider is decomposed"), CollisionInfo({Collider(EApprox::MeshSimplification)}, true), Usd, true, 0, 0, 2, 16,
			CTF_UseSimpleAndComplex, TEXT("PhysicsActor")},
		{TEXT("a decomposition asked for"), CollisionInfo({Collider(EApprox::ConvexDecomposition)}), Usd, true, 0, 0, 2, 16, CTF_UseSimpleAndComplex, TEXT("BlockAll")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		UStaticMesh* Mesh = Case.bSphereMesh ? Sphere() : Cube();
		// Read after the mesh is made, so the check for exactly one more counts this build alone.
		const int32 NavBefore = Mesh->NavCollisionCount;
		FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, Case.Info, Case.Mode, Warnings);
		EXPECT_TRUE(Warnings.IsEmpty()) << FString::Join(Warnings, TEXT("\n")).ToUtf8();
		const UBodySetup* Body = Mesh->GetBodySetup();
		// A failure here leaves the whole test, later cases included, since everything below reads
		// through Body.
		ASSERT_NE(Body, nullptr);
		EXPECT_EQ(Body->AggGeom.BoxElems.Num(), Case.Boxes);
		EXPECT_EQ(Body->AggGeom.SphereElems.Num(), Case.Spheres);
		EXPECT_GE(Body->AggGeom.ConvexElems.Num(), Case.MinHulls);
		EXPECT_LE(Body->AggGeom.ConvexElems.Num(), Case.MaxHulls);
		for (const FKConvexElem& Hull : Body->AggGeom.ConvexElems)
		{
			EXPECT_LE(Hull.VertexData.Num(), Case.bSphereMesh ? 32 : 64);
			EXPECT_FALSE(Hull.IndexData.IsEmpty()) << "the hull is worked out when the physics meshes are made";
			// A flat or inside-out hull would pass the count checks above but not this one.
			EXPECT_GT(Hull.GetVolume(FVector::OneVector), 0.0f);
		}
		EXPECT_EQ(Body->CollisionTraceFlag, Case.Trace);
		EXPECT_EQ(Body->DefaultInstance.GetCollisionProfileName(), FName(Case.Profile));
		// This holds for the rigid case as well: building collision sets its profile but leaves
		// simulation, mass override and CCD off.
		EXPECT_FALSE(Body->DefaultInstance.bSimulatePhysics);
		EXPECT_FALSE(Body->DefaultInstance.bOverrideMass);
		EXPECT_FALSE(Body->DefaultInstance.bUseCCD);
		EXPECT_TRUE(Mesh->bCustomizedCollision);
		EXPECT_EQ(Mesh->NavCollisionCount, NavBefore + 1);
		// Without the dirty mark the editor would not offer the changed mesh for saving.
		EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
		Warnings.Reset();
	}
}

// The hook runs before each shape and records its index and thread. Both records are plain
// variables, read only after the build has returned and the hook has run for all the shapes.
TEST_F(FCollisionBuilderTest, HullsAreWorkedOutOnAWorkerShapeByShapeAsTheyWouldBeHere)
{
	UStaticMesh* Mesh = Sphere();
	TArray<int32> Shapes;
	bool bOnGameThread = false;
	FTeskuPhysicsBuilder::SetBeforeHullsForTesting([&](int32 Index)
	{
		Shapes.Add(Index);
		// Starts false and can only turn true, so a single shape worked out on the game thread is
		// enough to fail the test.
		bOnGameThread |= IsInGameThread();
	});
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh,
		CollisionInfo({Collider(EApprox::BoundingCube), Collider(EApprox::ConvexHull), Collider(EApprox::ConvexDecomposition)}), ETeskuCollisionMode::UsdThenConvex,
		Warnings);
	// The index counts colliders, not hulls: 0 is the bounding cube, 1 the single hull, 2 the
	// decomposition.
	EXPECT_EQ(Shapes, TArray<int32>({0, 1, 2}));
	EXPECT_FALSE(bOnGameThread);
	EXPECT_TRUE(Warnings.IsEmpty());

	// The same hulls, in the same order, as the decompositions give when run directly.
	const FTeskuLod0Geometry Geometry = FTeskuPhysicsBuilder::CollectLod0Geometry(Mesh);
	// A single hull is a decomposition limited to 1 part of up to 64 vertices; the real one allows
	// 16 parts of up to 32. They are appended in collider order because the comparison below goes
	// index by index.
	TArray<FKConvexElem> Expected = FTeskuPhysicsBuilder::MakeDecomposedHulls(Geometry, 1, 64);
	Expected.Append(FTeskuPhysicsBuilder::MakeDecomposedHulls(Geometry, 16, 32));
	const FKAggregateGeom& Made = Mesh->GetBodySetup()->AggGeom;
	EXPECT_EQ(Made.BoxElems.Num(), 1);
	ASSERT_EQ(Made.ConvexElems.Num(), Expected.Num());
	for (int32 Index = 0; Index < Expected.Num(); ++Index)
	{
		EXPECT_EQ(Made.ConvexElems[Index].VertexData, Expected[Index].VertexData) << "hull " << Index;
		EXPECT_EQ(Made.ConvexElems[Index].IndexData, Expected[Index].IndexData) << "hull " << Index;
	}
}

TEST_F(FCollisionBuilderTest, ACancelledHullJobLeavesTheCollisionAsItWas)
{
	UStaticMesh* Mesh = Sphere();
	Mesh->CreateBodySetup();
	// A shape this build would never make, since no sphere is asked for. Finding it afterwards
	// shows that the earlier collision was kept, not rebuilt.
	Mesh->GetBodySetup()->AggGeom.SphereElems.Add(FKSphereElem(3.0f));
	const int32 NavBefore = Mesh->NavCollisionCount;
	// INDEX_NONE tells a hook that never ran apart from one that stopped at shape 0.
	int32 Reached = INDEX_NONE;
	FTeskuPhysicsBuilder::SetBeforeHullsForTesting([&Reached](int32 Index)
	{
		Reached = Index;
		// The cancel waits for index 1, when shape 0, the single hull, is already worked out. The
		// checks below then show that finished hulls are dropped too, and not applied in part.
		if (Index != 1) { return; }
		CancelTeskuJobsOfKind(FTeskuPhysicsBuilder::HullsJobKind());
	});
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, CollisionInfo({Collider(EApprox::ConvexHull), Collider(EApprox::ConvexDecomposition)}),
		ETeskuCollisionMode::UsdThenConvex, Warnings);
	EXPECT_EQ(Reached, 1) << "the cancel is seen before the second shape";
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("Collision building was cancelled; collision left as imported.")}));
	const FKAggregateGeom& Kept = Mesh->GetBodySetup()->AggGeom;
	// The total and the sphere count are both 1, so no shape of any other kind was added beside
	// the old sphere.
	EXPECT_EQ(Kept.GetElementCount(), 1);
	EXPECT_EQ(Kept.SphereElems.Num(), 1);
	EXPECT_FALSE(Mesh->bCustomizedCollision);
	EXPECT_EQ(Mesh->NavCollisionCount, NavBefore);
}

TEST_F(FCollisionBuilderTest, BoundsShapesOfA50cmCube)
{
	UStaticMesh* Mesh = Cube();
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, CollisionInfo({Collider(EApprox::BoundingSphere), Collider(EApprox::BoundingCube)}),
		ETeskuCollisionMode::UsdThenConvex, Warnings);
	const FKAggregateGeom& Geometry = Mesh->GetBodySetup()->AggGeom;
	ASSERT_EQ(Geometry.SphereElems.Num(), 1);
	// Half the 50 cm side. The sphere touches the faces and does not reach the corners, which lie
	// about 43.3 cm from the centre.
	EXPECT_FLOAT_EQ(Geometry.SphereElems[0].Radius, 25.0f);
	EXPECT_EQ(Geometry.SphereElems[0].Center, FVector(0, 0, 25));
	ASSERT_EQ(Geometry.BoxElems.Num(), 1);
	// The cube runs from Z = 0 to 50, so its centre is at 25 and not at the mesh's origin.
	EXPECT_EQ(Geometry.BoxElems[0].Center, FVector(0, 0, 25));
	// The box element holds full side lengths, not half extents.
	EXPECT_FLOAT_EQ(Geometry.BoxElems[0].X, 50.0f);
	EXPECT_FLOAT_EQ(Geometry.BoxElems[0].Y, 50.0f);
	EXPECT_FLOAT_EQ(Geometry.BoxElems[0].Z, 50.0f);
	EXPECT_EQ(Geometry.BoxElems[0].Rotation, FRotator::ZeroRotator);

	// Builds again on the same mesh. Geometry is a reference into its body setup, so the checks
	// below read the new shapes through it.
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, CollisionInfo({Collider(EApprox::ConvexHull)}), ETeskuCollisionMode::UsdThenConvex, Warnings);
	EXPECT_EQ(Geometry.GetElementCount(), 1) << "a second build leaves only its own shapes";
	ASSERT_EQ(Geometry.ConvexElems.Num(), 1);
	EXPECT_EQ(Geometry.ConvexElems[0].VertexData.Num(), 8) << "the cube's corners";
	// 50 x 50 x 50 = 125000 cubic centimetres.
	EXPECT_NEAR(Geometry.ConvexElems[0].GetVolume(FVector::OneVector), 125000.0f, 1.0f);
	EXPECT_TRUE(Warnings.IsEmpty());
}

TEST_F(FCollisionBuilderTest, FallBacksAndTheirWarnings)
{
	// With this switch on, the single hull and the decomposition both come back empty, so every
	// case ends at the last resort: one hull from the mesh's own vertices.
	UE::Testing::SetConvexDecompositionYieldsNothing(true);
	struct FCase
	{
		const TCHAR* Name;
		FTeskuUsdAssetInfo Info;
		// Null where the fall-back must be silent.
		const TCHAR* Warning;
	};
	// Only a decomposition the package asked for is reported when it fails. The rigid None
	// collider is decomposed by the builder's own choice, so it falls back without a word.
	const FCase Cases[] = {
		{TEXT("a failed decomposition says so"), CollisionInfo({Collider(EApprox::ConvexDecomposition)}), TEXT("Convex decomposition failed; used a single convex hull.")},
		{TEXT("a failed hull falls back silently"), CollisionInfo({Collider(EApprox::ConvexHull)}), nullptr},
		{TEXT("so does the rigid fall-back"), CollisionInfo({Collider(EApprox::None)}, true), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		Warnings.Reset();
		UStaticMesh* Mesh = Sphere();
		FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, Case.Info, ETeskuCollisionMode::UsdThenConvex, Warnings);
		EXPECT_EQ(Warnings, Case.Warning ? TArray<FString>({Case.Warning}) : TArray<FString>());
		ASSERT_EQ(Mesh->GetBodySetup()->AggGeom.ConvexElems.Num(), 1);
		// The count must match the mesh description, so the last-resort hull neither merges nor
		// drops vertices.
		EXPECT_EQ(Mesh->GetBodySetup()->AggGeom.ConvexElems[0].VertexData.Num(), Mesh->GetMeshDescription(0)->Vertices().Num()) << "every vertex";
	}
	// Switched back here so that the outcomes below come from the mesh or the mode and not from
	// the empty decomposition.
	UE::Testing::SetConvexDecompositionYieldsNothing(false);

	Warnings.Reset();
	UStaticMesh* Triangle = MeshOf(MakeOneTriangle());
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(Triangle, CollisionInfo({}), ETeskuCollisionMode::Convex, Warnings);
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("LOD0 has no usable geometry; collision left as imported.")}));
	// The geometry is refused before a body setup is made, so the mesh does not even gain an empty
	// one.
	EXPECT_EQ(Triangle->GetBodySetup(), nullptr);
	EXPECT_FALSE(Triangle->bCustomizedCollision);

	Warnings.Reset();
	UStaticMesh* Kept = Cube();
	Kept->CreateBodySetup();
	// A marker for shapes already there. The bounding cube asked for next would show up as a box
	// if mode None did any work.
	Kept->GetBodySetup()->AggGeom.SphereElems.Add(FKSphereElem(3.0f));
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(Kept, CollisionInfo({Collider(EApprox::BoundingCube)}), ETeskuCollisionMode::None, Warnings);
	EXPECT_TRUE(Warnings.IsEmpty());
	EXPECT_EQ(Kept->GetBodySetup()->AggGeom.GetElementCount(), 1) << "mode None leaves the mesh as it is";
	EXPECT_EQ(Kept->NavCollisionCount, 0);

	// Stays on to the end of the test; TearDown turns it off.
	UE::Testing::SetBodySetupCreationRefused(true);
	UStaticMesh* NoBody = Cube();
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(NoBody, CollisionInfo({}), ETeskuCollisionMode::UsdThenConvex, Warnings);
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("The mesh has no body setup; collision skipped.")}));
	EXPECT_FALSE(NoBody->bCustomizedCollision);
	FTeskuPhysicsBuilder::BuildCollisionFromPackage(nullptr, CollisionInfo({}), ETeskuCollisionMode::UsdThenConvex, Warnings);
	// Warnings was not emptied after the build before, so the 1 is that build's message and the
	// null mesh added none.
	EXPECT_EQ(Warnings.Num(), 1) << "nothing for no mesh";
}

// Calls the builder's hull functions directly, without a job, and checks that equal input gives
// equal hulls in equal order. The tests that compare two builds hull by hull rest on this.
TEST_F(FCollisionBuilderTest, DecompositionIsRepeatableAndCoversTheMesh)
{
	UStaticMesh* Mesh = Sphere();
	const FTeskuLod0Geometry Geometry = FTeskuPhysicsBuilder::CollectLod0Geometry(Mesh);
	Mesh->CreateBodySetup();
	ASSERT_TRUE(FTeskuPhysicsBuilder::AddDecomposedHulls(Mesh, Geometry, 16, 32));
	// A copy, because the next line empties the array it is taken from. Second can be a reference,
	// as nothing changes the shapes while it is read.
	const TArray<FKConvexElem> First = Mesh->GetBodySetup()->AggGeom.ConvexElems;
	// The second run has to start from an empty body, as the first did, for the counts to be
	// comparable.
	Mesh->GetBodySetup()->RemoveSimpleCollision();
	ASSERT_TRUE(FTeskuPhysicsBuilder::AddDecomposedHulls(Mesh, Geometry, 16, 32));
	const TArray<FKConvexElem>& Second = Mesh->GetBodySetup()->AggGeom.ConvexElems;
	ASSERT_EQ(First.Num(), Second.Num());
	EXPECT_EQ(First.Num(), 16);
	// ForceInit marks the box as not yet valid, so the first += takes over the hull's box instead
	// of stretching from the origin.
	FBox Covered(ForceInit);
	for (int32 Index = 0; Index < First.Num(); ++Index)
	{
		EXPECT_EQ(First[Index].VertexData, Second[Index].VertexData) << "hull " << Index;
		Covered += First[Index].ElemBox;
	}
	EXPECT_TRUE(Covered.Equals(Geometry.Bounds, 0.01)) << "the hulls together reach the mesh's bounds";

	FTeskuLod0Geometry Small = Geometry;
	// Three vertices cannot enclose a volume, though the index list is still full. Both functions
	// must answer false rather than add something.
	Small.Vertices.SetNum(3);
	EXPECT_FALSE(FTeskuPhysicsBuilder::AddDecomposedHulls(Mesh, Small, 4, 32)) << "unusable geometry";
	EXPECT_FALSE(FTeskuPhysicsBuilder::AddSingleHull(Mesh, Small));
	FTeskuLod0Geometry Broken = Geometry;
	// Two kinds of damage at once: 1 << 30 lies far past the end of the vertex array, and the NaN
	// would spoil any bounds or hull it entered. The remaining triangles are still enough for
	// hulls, so the result is true.
	Broken.Indices[0] = 1 << 30;
	Broken.Vertices[1] = FVector3f(NAN, 0, 0);
	EXPECT_TRUE(FTeskuPhysicsBuilder::AddDecomposedHulls(Mesh, Broken, 4, 32)) << "triangles naming no vertex or a broken one are left out";
}

TEST_F(FCollisionBuilderTest, WorkWhileTheHullsAreWorkedOutRunsOnceOnTheGameThreadAndLeavesTheShapesAsWithout)
{
	struct FCase
	{
		const char* Name;
		FTeskuUsdAssetInfo Info;
		ETeskuCollisionMode Mode;
		/** How often the caller's work runs. */
		int32 Runs;
		/** The hull job is cancelled from the caller's work. */
		bool bCancel;
	};
	// The work also runs once when there are only bounds shapes and so no hulls to wait for. It
	// does not run at all in mode None, where nothing is built.
	const FCase Cases[] = {
		{"hull and decomposition on the worker", CollisionInfo({Collider(EApprox::ConvexHull), Collider(EApprox::ConvexDecomposition)}),
			ETeskuCollisionMode::UsdThenConvex, 1, false},
		{"bounds only, here", CollisionInfo({Collider(EApprox::BoundingSphere), Collider(EApprox::BoundingCube)}), ETeskuCollisionMode::UsdThenConvex, 1, false},
		{"no shapes", CollisionInfo({Collider(EApprox::ConvexHull)}), ETeskuCollisionMode::None, 0, false},
		{"cancelled meanwhile", CollisionInfo({Collider(EApprox::ConvexHull), Collider(EApprox::ConvexDecomposition)}), ETeskuCollisionMode::UsdThenConvex, 1,
			true},
	};
	for (const FCase& Case : Cases)
	{
		// Two meshes of equal geometry: Without is built with no work passed and serves as the
		// reference for With.
		UStaticMesh* Without = Sphere();
		UStaticMesh* With = Sphere();
		TArray<FString> WithoutWarnings;
		FTeskuPhysicsBuilder::BuildCollisionFromPackage(Without, Case.Info, Case.Mode, WithoutWarnings);
		// Atomic because the worker polls it in the hook while the game thread raises it.
		std::atomic<int32> Runs{0};
		bool bOnGameThread = true;
		if (Case.bCancel)
		{
			// The worker holds before its second shape until the cancel from the caller's work is seen.
			FTeskuPhysicsBuilder::SetBeforeHullsForTesting([&Runs](int32 Index) {
				while (Index == 1 && Runs.load() == 0) { FPlatformProcess::Sleep(0.001f); }
			});
		}
		FTeskuPhysicsBuilder::BuildCollisionFromPackage(With, Case.Info, Case.Mode, Warnings, [&] {
			bOnGameThread &= IsInGameThread();
			// The cancel must come before the count goes up. The count is what frees the worker,
			// and in the other order the second shape could start before the cancel is made.
			if (Case.bCancel) { CancelTeskuJobsOfKind(FTeskuPhysicsBuilder::HullsJobKind()); }
			Runs.fetch_add(1);
		});
		// The hook may hold a reference to Runs, which ends with this pass of the loop.
		FTeskuPhysicsBuilder::SetBeforeHullsForTesting(nullptr);
		EXPECT_EQ(Runs.load(), Case.Runs) << Case.Name;
		EXPECT_TRUE(bOnGameThread) << Case.Name;
		if (Case.bCancel)
		{
			EXPECT_EQ(Warnings, TArray<FString>({TEXT("Collision building was cancelled; collision left as imported.")})) << Case.Name;
			EXPECT_FALSE(With->bCustomizedCollision) << Case.Name;
		}
		else
		{
			EXPECT_EQ(Warnings, WithoutWarnings) << Case.Name;
			const UBodySetup* WithBody = With->GetBodySetup();
			const UBodySetup* WithoutBody = Without->GetBodySetup();
			ASSERT_EQ(WithBody != nullptr, WithoutBody != nullptr) << Case.Name;
			// In mode None neither mesh gets a body setup, so there are no shapes to compare.
			if (!WithBody) { continue; }
			EXPECT_EQ(WithBody->AggGeom.BoxElems.Num(), WithoutBody->AggGeom.BoxElems.Num()) << Case.Name;
			EXPECT_EQ(WithBody->AggGeom.SphereElems.Num(), WithoutBody->AggGeom.SphereElems.Num()) << Case.Name;
			ASSERT_EQ(WithBody->AggGeom.ConvexElems.Num(), WithoutBody->AggGeom.ConvexElems.Num()) << Case.Name;
			for (int32 Index = 0; Index < WithBody->AggGeom.ConvexElems.Num(); ++Index)
			{
				EXPECT_EQ(WithBody->AggGeom.ConvexElems[Index].VertexData, WithoutBody->AggGeom.ConvexElems[Index].VertexData) << Case.Name << " hull " << Index;
			}
		}
		Warnings.Reset();
	}
}

// Started hulls are taken only if the geometry, the shapes and the rigid flag are the same at
// build time. Otherwise the build works out its own, and the result must match a plain build
// either way.
TEST_F(FCollisionBuilderTest, HullsStartedAheadAreTakenOnlyForTheMeshAsItWasAndTheSameShapes)
{
	// With a threshold of 0 the small test sphere counts as large enough to start ahead.
	FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(0);
	const FTeskuUsdAssetInfo Hull = CollisionInfo({Collider(EApprox::ConvexHull)});
	const FTeskuUsdAssetInfo HullAndParts = CollisionInfo({Collider(EApprox::ConvexHull), Collider(EApprox::ConvexDecomposition)});
	struct FCase
	{
		const char* Name;
		FTeskuUsdAssetInfo Started;
		FTeskuUsdAssetInfo Built;
		/** The mesh is moved after the start. */
		bool bMoved;
		/** The started job is cancelled while it runs. */
		bool bCancelled;
		// True for the cancelled case as well: the job is taken and its cancel becomes the outcome
		// of the build, instead of a second job being started.
		bool bTaken;
	};
	// In the moving-body case the collider is the same ConvexHull and only the rigid flag differs,
	// which is enough for the started hulls to be refused.
	const FCase Cases[] = {
		{"nothing changed", HullAndParts, HullAndParts, false, false, true},
		{"the mesh moved since", HullAndParts, HullAndParts, true, false, false},
		{"other shapes asked for", Hull, HullAndParts, false, false, false},
		{"a moving body asked for", Hull, CollisionInfo({Collider(EApprox::ConvexHull)}, true), false, false, false},
		{"cancelled meanwhile", HullAndParts, HullAndParts, false, true, true},
	};
	for (const FCase& Case : Cases)
	{
		UStaticMesh* Mesh = Sphere();
		UStaticMesh* Expected = Sphere();
		// The first shape of the started job holds until the collision step's work while the hulls run lets it go.
		std::atomic<int32> Shapes{0};
		// Set on the game thread and polled by the worker, hence atomic.
		std::atomic<bool> bRelease{false};
		FTeskuPhysicsBuilder::SetBeforeHullsForTesting([&](int32) {
			// fetch_add gives the count before the call, so only the very first shape waits. Later
			// shapes, including those of a second job, pass straight through.
			if (Shapes.fetch_add(1) == 0) { while (!bRelease.load()) { FPlatformProcess::Sleep(0.001f); } }
		});
		TUniquePtr<FTeskuHullsAhead> Ahead = FTeskuPhysicsBuilder::StartHullsAhead(Mesh, Case.Started, ETeskuCollisionMode::UsdThenConvex);
		ASSERT_TRUE(Ahead.IsValid()) << Case.Name;
		if (Case.bMoved)
		{
			Move(Mesh, FVector(40, 0, 0));
			// The reference mesh moves along, since the build must give hulls for the moved
			// vertices.
			Move(Expected, FVector(40, 0, 0));
		}
		if (Case.bCancelled) { CancelTeskuJobsOfKind(FTeskuPhysicsBuilder::HullsJobKind()); }
		// The work passed in sets bRelease. It has to run before the build waits for its hulls, or
		// a taken job held in the hook would never end.
		FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, Case.Built, ETeskuCollisionMode::UsdThenConvex, Warnings, [&] { bRelease = true; }, Ahead.Get());
		// A cancel is seen before the started job's second shape, and nothing is worked out again.
		const int32 ShapesAsked = Case.bCancelled ? 1 : Case.Built.Colliders.Num();
		// With two colliders a taken job counts exactly 2 shapes. After a move the build's own 2
		// come on top of the started job's, so the count must exceed 2.
		if (Case.bTaken) { EXPECT_EQ(Shapes.load(), ShapesAsked) << Case.Name << ": the started job's shapes only"; }
		else { EXPECT_GT(Shapes.load(), ShapesAsked) << Case.Name << ": worked out again"; }
		EXPECT_EQ(Ahead->bTaken, Case.bTaken) << Case.Name;
		// A job not taken may still run its shapes: it ends before the hook and the counts it reads go.
		const TSharedRef<FTeskuJob> Job = Ahead->Job;
		// The shared reference above keeps the job reachable after its holder is gone, so its end
		// can still be awaited.
		Ahead.Reset();
		FTeskuJobWait::UntilEnded(*Job);
		FTeskuPhysicsBuilder::SetBeforeHullsForTesting(nullptr);
		if (Case.bCancelled)
		{
			EXPECT_EQ(Warnings, TArray<FString>({TEXT("Collision building was cancelled; collision left as imported.")})) << Case.Name;
			EXPECT_FALSE(Mesh->bCustomizedCollision) << Case.Name;
		}
		else
		{
			EXPECT_TRUE(Warnings.IsEmpty()) << Case.Name;
			// The reference is built without started hulls and after the hook is cleared, so its
			// shapes are neither held nor counted.
			FTeskuPhysicsBuilder::BuildCollisionFromPackage(Expected, Case.Built, ETeskuCollisionMode::UsdThenConvex, Warnings);
			ExpectSameConvexHulls(Mesh, Expected, Case.Name);
			EXPECT_EQ(Mesh->GetBodySetup()->CollisionTraceFlag, Expected->GetBodySetup()->CollisionTraceFlag) << Case.Name;
		}
		Warnings.Reset();
		// Cancelling goes by job kind, so no job of this case may remain when the next one starts
		// its own.
		DrainTeskuJobs();
	}
}

// A null result means nothing was started ahead.
TEST_F(FCollisionBuilderTest, HullsAreStartedAheadOnlyForALargeEnoughMeshThatNeedsThem)
{
	struct FCase
	{
		const char* Name;
		FTeskuUsdAssetInfo Info;
		ETeskuCollisionMode Mode;
		// The threshold in force for the case: 0 lets the sphere through, and 1 << 30 is more
		// triangles than it has.
		int32 MinTriangles;
		bool bOneTriangle;
		bool bStarted;
	};
	const FCase Cases[] = {
		{"a hull", CollisionInfo({Collider(EApprox::ConvexHull)}), ETeskuCollisionMode::UsdThenConvex, 0, false, true},
		{"no collider: one hull", CollisionInfo({}), ETeskuCollisionMode::UsdThenConvex, 0, false, true},
		{"too few triangles", CollisionInfo({Collider(EApprox::ConvexHull)}), ETeskuCollisionMode::UsdThenConvex, 1 << 30, false, false},
		{"bounds only", CollisionInfo({Collider(EApprox::BoundingCube)}), ETeskuCollisionMode::UsdThenConvex, 0, false, false},
		{"no collision", CollisionInfo({Collider(EApprox::ConvexHull)}), ETeskuCollisionMode::None, 0, false, false},
		{"unusable geometry", CollisionInfo({Collider(EApprox::ConvexHull)}), ETeskuCollisionMode::UsdThenConvex, 0, true, false},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(Case.MinTriangles);
		UStaticMesh* Mesh = Case.bOneTriangle ? MeshOf(MakeOneTriangle()) : Sphere();
		// The holder goes at the end of each pass, before the next case changes the threshold.
		const TUniquePtr<FTeskuHullsAhead> Ahead = FTeskuPhysicsBuilder::StartHullsAhead(Mesh, Case.Info, Case.Mode);
		EXPECT_EQ(Ahead.IsValid(), Case.bStarted) << Case.Name;
		// The holder records the mesh's revision at the start, which a later change to the mesh
		// can be told by.
		if (Ahead) { EXPECT_EQ(Ahead->Revision, Mesh->GetMeshRevision()) << Case.Name; }
	}
	FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(-1);
	// After -1 the built-in threshold of 50000 triangles must be in force again.
	EXPECT_EQ(FTeskuPhysicsBuilder::HullsAheadMinTriangles(), 50000);
}

TEST_F(FCollisionBuilderTest, HullsStartedAheadAndNotTakenAreCancelled)
{
	FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(0);
	std::atomic<bool> bRelease{false};
	// Every shape waits here, so the job cannot finish before its holder is dropped.
	FTeskuPhysicsBuilder::SetBeforeHullsForTesting([&bRelease](int32) { while (!bRelease.load()) { FPlatformProcess::Sleep(0.001f); } });
	TUniquePtr<FTeskuHullsAhead> Ahead = FTeskuPhysicsBuilder::StartHullsAhead(Sphere(), CollisionInfo({Collider(EApprox::ConvexHull)}), ETeskuCollisionMode::UsdThenConvex);
	ASSERT_TRUE(Ahead.IsValid());
	const TSharedRef<FTeskuJob> Job = Ahead->Job;
	EXPECT_EQ(Job->Kind, FString(FTeskuPhysicsBuilder::HullsJobKind()));
	// Dropping the holder is what cancels the job. It must come before the release: in the other
	// order the job could complete first and end with another status.
	Ahead.Reset();
	bRelease = true;
	// The status is final only once the job has ended. The wait also keeps bRelease alive for as
	// long as the hook polls it.
	FTeskuJobWait::UntilEnded(*Job);
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
}
