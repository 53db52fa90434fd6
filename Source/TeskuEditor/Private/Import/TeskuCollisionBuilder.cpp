/*
 * Turns the collider approximations a package asks for into simple collision on a mesh's body
 * setup. The approximations become an ordered list, a job works out one hull set per entry from a
 * copy of the LOD0 points, and the game thread then moves the hulls into the body and adds the
 * bounds shapes. StartHullsAhead can begin that job early; the build takes its result only if mesh
 * revision, shapes and rigid body flag still match. Hull sets and approximations are paired by
 * index throughout, so their order and count must agree.
 */
#include "TeskuPhysicsBuilder.h"

#include "ConvexDecompTool.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "MeshDescription.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuHullsAhead.h"

namespace Tesku::Private::CollisionBuilder
{
	/** The approximations to build, each once, in the order the package first asks for them. */
	TArray<ETeskuColliderApproximation> ApproximationsToBuild(const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode)
	{
		// Colliders of hull (disabled), cube, hull, cube give the list cube, hull.
		TArray<ETeskuColliderApproximation> List;
		if (Mode == ETeskuCollisionMode::UsdThenConvex)
		{
			for (const FTeskuUsdCollider& Collider : Info.Colliders)
			{
				if (Collider.bEnabled) { List.AddUnique(Collider.Approximation); }
			}
		}
		// Without an enabled collider, or in a mode that does not read the package, one convex
		// hull is built. Only None yields an empty list, which callers take as nothing to do.
		if (List.IsEmpty() && Mode != ETeskuCollisionMode::None) { List.Add(ETeskuColliderApproximation::ConvexHull); }
		return List;
	}

	UBodySetup* BodyOf(UStaticMesh* Mesh) { return Mesh ? Mesh->GetBodySetup() : nullptr; }

	using FHullSet = FTeskuHullsAhead::FHullSet;

	/** From this many triangles hulls start beside the build: below, a thread of their own costs about what they do. */
	constexpr int32 DefaultHullsAheadMinTriangles = 50000;
	// A variable and not the constant itself, so tests can move the threshold.
	int32 GHullsAheadMinTriangles = DefaultHullsAheadMinTriangles;

	// Works from the geometry alone and touches neither mesh nor body, which is what lets it run
	// on a worker. A convex hull asks for one piece of up to 64 vertices, a decomposition for 16
	// pieces of up to 32.
	FHullSet HullsFor(ETeskuColliderApproximation Approximation, const FTeskuLod0Geometry& Geometry, bool bRigidBody)
	{
		FHullSet Set;
		switch (Approximation)
		{
		case ETeskuColliderApproximation::ConvexHull:
			Set.Hulls = FTeskuPhysicsBuilder::MakeDecomposedHulls(Geometry, 1, 64);
			break;
		case ETeskuColliderApproximation::ConvexDecomposition:
			Set.Hulls = FTeskuPhysicsBuilder::MakeDecomposedHulls(Geometry, 16, 32);
			// Noted before the fallback below fills the set. The build turns the flag into a
			// warning later, on its own thread.
			Set.bDecompositionFailed = Set.Hulls.IsEmpty();
			break;
		case ETeskuColliderApproximation::BoundingCube:
		case ETeskuColliderApproximation::BoundingSphere:
			// These shapes are made from the bounds once the body is ready. Returning here keeps
			// the single hull fallback from adding a hull to them.
			return Set;
		default:
			// A plain mesh collider: its own triangles serve a static body; a moving one needs hulls.
			if (!bRigidBody) { return Set; }
			Set.Hulls = FTeskuPhysicsBuilder::MakeDecomposedHulls(Geometry, 16, 32);
			break;
		}
		// If decomposition gave nothing, one hull around all vertices stands in, so the shape is
		// not left without collision.
		if (Set.Hulls.IsEmpty()) { Set.Hulls = FTeskuPhysicsBuilder::MakeSingleHull(Geometry); }
		return Set;
	}

	TFunction<void(int32)>& BeforeHulls()
	{
		// Handing out a reference to one static lets the test setter and the job's work share the
		// same hook.
		static TFunction<void(int32)> Hook;
		return Hook;
	}

	/** The job's work: each approximation's hulls in turn, a cancel seen between two. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> WorkOutHulls(FTeskuJobContext& Context, const TArray<ETeskuColliderApproximation>& Approximations,
		const FTeskuLod0Geometry& Geometry, bool bRigidBody, TArray<FHullSet>& OutSets)
	{
		int32 Hulls = 0;
		for (int32 Index = 0; Index < Approximations.Num(); ++Index)
		{
			if (BeforeHulls()) { BeforeHulls()(Index); }
			// Stopping here leaves OutSets shorter than the list, which the build also checks for.
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			// For the second of four shapes this reads "shape 2 of 4" at 0.25: progress counts the
			// shapes already finished.
			Context.Progress(FString::Printf(TEXT("Working out the collision of shape %d of %d"), Index + 1, Approximations.Num()), (float)Index / Approximations.Num());
			// A set is added even when it holds no hulls, so set N always belongs to approximation
			// N.
			OutSets.Add(HullsFor(Approximations[Index], Geometry, bRigidBody));
			Hulls += OutSets.Last().Hulls.Num();
		}
		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetNumberField(TEXT("hulls"), Hulls);
		return MakeValue(Result);
	}

	FTeskuJobManager::FWork HullsWork(const TArray<ETeskuColliderApproximation>& Approximations, const TSharedRef<const FTeskuLod0Geometry>& Points,
		bool bRigidBody, const TSharedRef<TArray<FHullSet>>& Sets)
	{
		// The shared references are captured by value, so points and sets live as long as the work
		// does, even after the caller has let go of them.
		return [Approximations, Points, bRigidBody, Sets](FTeskuJobContext& Context)
		{
			return WorkOutHulls(Context, Approximations, *Points, bRigidBody, *Sets);
		};
	}

	bool IsBoundsOnly(const TArray<ETeskuColliderApproximation>& Approximations)
	{
		// Also true for an empty list; both callers deal with that case beforehand.
		return !Approximations.ContainsByPredicate([](ETeskuColliderApproximation Approximation)
			{ return Approximation != ETeskuColliderApproximation::BoundingCube && Approximation != ETeskuColliderApproximation::BoundingSphere; });
	}

	/** The ended job's answer as RunAndWait gives it; unset when it ended without running the work (no thread), which then runs again. */
	TOptional<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>> AnswerOf(const FTeskuJob& Job)
	{
		switch (Job.GetStatus())
		{
		case ETeskuJobStatus::Succeeded:
			return TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(MakeValue(Job.GetResult()));
		case ETeskuJobStatus::Cancelled:
			return TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(MakeError(FTeskuError::Cancelled()));
		default:
			break;
		}
		// Any other failure is passed on as the answer, so only this code makes the caller run the
		// work again.
		if (Job.GetError().Code == TEXT("no_thread")) { return {}; }
		return TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(MakeError(Job.GetError()));
	}
}

FTeskuHullsAhead::FTeskuHullsAhead(uint64 InRevision, TArray<ETeskuColliderApproximation> InApproximations, bool bInRigidBody,
	TSharedRef<const FTeskuLod0Geometry> InPoints, TSharedRef<TArray<FHullSet>> InSets, TSharedRef<FTeskuJob> InJob)
	: Revision(InRevision), Approximations(MoveTemp(InApproximations)), bRigidBody(bInRigidBody), Points(MoveTemp(InPoints)), Sets(MoveTemp(InSets)),
	  Job(MoveTemp(InJob))
{
}

FTeskuHullsAhead::~FTeskuHullsAhead()
{
	// Hulls nobody took are of no more use. The work sees the cancel before its next shape, and
	// its own references keep the data alive until then.
	if (!bTaken) { (void)FTeskuJobManager::Get().Cancel(Job->Id); }
}

int32 FTeskuPhysicsBuilder::HullsAheadMinTriangles()
{
	return Tesku::Private::CollisionBuilder::GHullsAheadMinTriangles;
}

void FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(int32 Triangles)
{
	using namespace Tesku::Private::CollisionBuilder;
	// A negative count restores the default; zero lets a mesh of any size start its hulls early.
	GHullsAheadMinTriangles = Triangles < 0 ? DefaultHullsAheadMinTriangles : Triangles;
}

// Begins the hull job before the build needs it and returns a handle to pass to
// BuildCollisionFromPackage. Null means nothing was started, and the build then works the hulls
// out itself.
TUniquePtr<FTeskuHullsAhead> FTeskuPhysicsBuilder::StartHullsAhead(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode)
{
	using namespace Tesku::Private::CollisionBuilder;
	if (!Mesh || !IsInGameThread()) { return nullptr; }
	TArray<ETeskuColliderApproximation> Approximations = ApproximationsToBuild(Info, Mode);
	// Bounds shapes need no hulls, so there is nothing to gain from a job.
	if (Approximations.IsEmpty() || IsBoundsOnly(Approximations)) { return nullptr; }
	const FMeshDescription* Description = Mesh->GetMeshDescription(0);
	// The count comes from the mesh description, so a small mesh is turned away before its
	// geometry is copied.
	if (!Description || Description->Triangles().Num() < GHullsAheadMinTriangles) { return nullptr; }
	FTeskuLod0Geometry Geometry = CollectLod0Geometry(Mesh);
	if (!Geometry.IsUsable()) { return nullptr; }
	// Const from here on: the worker and the later build read the same points at the same time
	// without a lock.
	const TSharedRef<const FTeskuLod0Geometry> Points = MakeShared<const FTeskuLod0Geometry>(MoveTemp(Geometry));
	const TSharedRef<TArray<FHullSet>> Sets = MakeShared<TArray<FHullSet>>();
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(HullsJobKind(), nullptr, NAME_None, FString(),
		TEXT("Working out the collision hulls"), HullsWork(Approximations, Points, Info.bRigidBody, Sets));
	if (Started.HasError()) { return nullptr; }
	// The revision marks the mesh state the points were read from. The work holds its own copy of
	// the approximations, so the list can be moved here.
	return MakeUnique<FTeskuHullsAhead>(Mesh->GetMeshRevision(), MoveTemp(Approximations), Info.bRigidBody, Points, Sets, Started.StealValue());
}

void FTeskuPhysicsBuilder::BuildCollisionFromPackage(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode, TArray<FString>& Warnings)
{
	BuildCollisionFromPackage(Mesh, Info, Mode, Warnings, [] {});
}

void FTeskuPhysicsBuilder::BuildCollisionFromPackage(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode, TArray<FString>& Warnings,
	TFunctionRef<void()> WhileHullsAreWorkedOut)
{
	BuildCollisionFromPackage(Mesh, Info, Mode, Warnings, WhileHullsAreWorkedOut, nullptr);
}

// Prepares everything before touching the existing shapes: the list, the points, the body setup,
// then the hulls. Each early return comes before the body is cleared, so the old collision
// survives, though a missing body setup may have been created by then. Ahead may be null.
void FTeskuPhysicsBuilder::BuildCollisionFromPackage(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode, TArray<FString>& Warnings,
	TFunctionRef<void()> WhileHullsAreWorkedOut, FTeskuHullsAhead* Ahead)
{
	using namespace Tesku::Private::CollisionBuilder;
	if (!Mesh) { return; }
	const TArray<ETeskuColliderApproximation> Approximations = ApproximationsToBuild(Info, Mode);
	if (Approximations.IsEmpty()) { return; }
	// Hulls started for another state of the mesh, or for other shapes, are not these: their job is let go.
	const bool bTakeAhead = Ahead && !Ahead->bTaken && IsInGameThread() && Ahead->Revision == Mesh->GetMeshRevision()
		&& Ahead->Approximations == Approximations && Ahead->bRigidBody == Info.bRigidBody;
	TSharedPtr<const FTeskuLod0Geometry> Read;
	// Using the job's own points saves a second read of the mesh and gives the bounds shapes the
	// same geometry as the hulls.
	if (bTakeAhead) { Read = Ahead->Points; }
	else { Read = MakeShared<const FTeskuLod0Geometry>(CollectLod0Geometry(Mesh)); }
	if (!Read->IsUsable())
	{
		Warnings.Add(TEXT("LOD0 has no usable geometry; collision left as imported."));
		return;
	}
	if (!Mesh->GetBodySetup()) { Mesh->CreateBodySetup(); }
	UBodySetup* Body = Mesh->GetBodySetup();
	if (!Body)
	{
		Warnings.Add(TEXT("The mesh has no body setup; collision skipped."));
		return;
	}
	// The hulls are worked out on a worker over a copy of the points; the body changes only once they are all there.
	const TSharedRef<const FTeskuLod0Geometry> Points = Read.ToSharedRef();
	// Work below writes into these same sets. If a job taken from Ahead never ran, they are still
	// empty and the rerun can fill them.
	const TSharedRef<TArray<FHullSet>> Sets = bTakeAhead ? Ahead->Sets : MakeShared<TArray<FHullSet>>();
	const FTeskuJobManager::FWork Work = HullsWork(Approximations, Points, Info.bRigidBody, Sets);
	const bool bBoundsOnly = IsBoundsOnly(Approximations);
	// A context for running the work directly on this thread; its job is never started and only
	// serves the bounds-only case.
	FTeskuJobContext Here(MakeShared<FTeskuJob>(HullsJobKind(), nullptr, NAME_None, FString()));
	TOptional<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>> Answer;
	if (bTakeAhead)
	{
		// Set before waiting, so the destructor will not cancel the job and no second build can
		// take sets whose hulls are moved out below.
		Ahead->bTaken = true;
		// The callback runs once on this path too, while the job is under way; the rerun further
		// down is therefore started without it.
		WhileHullsAreWorkedOut();
		FTeskuJobWait::UntilEnded(*Ahead->Job);
		Answer = AnswerOf(*Ahead->Job);
		// A job that never ran its work leaves it to be done as a job of its own.
		if (!Answer.IsSet()) { Answer.Emplace(FTeskuJobWait::RunAndWait(HullsJobKind(), TEXT("Working out the collision hulls"), Work)); }
	}
	else
	{
		// With only boxes or spheres the work merely adds empty sets, so it runs in place without
		// a job and the callback goes first.
		if (bBoundsOnly) { WhileHullsAreWorkedOut(); }
		Answer.Emplace(bBoundsOnly ? Work(Here) : FTeskuJobWait::RunAndWait(HullsJobKind(), TEXT("Working out the collision hulls"), Work, WhileHullsAreWorkedOut));
	}
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>& Worked = Answer.GetValue();
	// The count is checked as well as the error because the loop below indexes the sets by
	// approximation: three shapes with two sets must not get that far.
	if (Worked.HasError() || Sets->Num() != Approximations.Num())
	{
		Warnings.Add(TEXT("Collision building was cancelled; collision left as imported."));
		return;
	}
	// Stores the old shapes for undo, so it comes before they are removed.
	Body->Modify();
	Body->RemoveSimpleCollision();

	for (int32 Index = 0; Index < Approximations.Num(); ++Index)
	{
		FHullSet& Set = (*Sets)[Index];
		if (Set.bDecompositionFailed) { Warnings.Add(TEXT("Convex decomposition failed; used a single convex hull.")); }
		// Leaves the set empty, so each result can serve one build only.
		Body->AggGeom.ConvexElems.Append(MoveTemp(Set.Hulls));
		if (Approximations[Index] == ETeskuColliderApproximation::BoundingCube) { AddBoundsBox(Mesh, *Points); }
		if (Approximations[Index] == ETeskuColliderApproximation::BoundingSphere) { AddBoundsSphere(Mesh, *Points); }
	}

	// With no simple shape at all, as for a static body with a plain mesh collider, the triangles
	// answer simple queries too. Otherwise simple and complex collision are kept apart.
	Body->CollisionTraceFlag = Body->AggGeom.GetElementCount() > 0 ? CTF_UseSimpleAndComplex : CTF_UseComplexAsSimple;
	FBodyInstance& Instance = Body->DefaultInstance;
	Instance.SetCollisionProfileName(Info.bRigidBody ? FName(TEXT("PhysicsActor")) : FName(TEXT("BlockAll")));
	// The mass step sets these again from the package when it runs after this.
	Instance.bSimulatePhysics = false;
	Instance.bOverrideMass = false;
	Instance.bUseCCD = false;
	// The cooked data still describes the old shapes. It is dropped first so that the next call
	// cooks the new ones.
	Body->InvalidatePhysicsData();
	Body->CreatePhysicsMeshes();
	// Marks the collision as set on purpose, so that it is not taken for the generated default.
	Mesh->bCustomizedCollision = true;
	// Navigation collision is derived from the body setup, so it follows the new shapes.
	Mesh->CreateNavCollision(true);
	Mesh->MarkPackageDirty();
}

// The box takes full side lengths, not half extents: bounds from (0,0,0) to (10,20,30) give a 10 x
// 20 x 30 box centred at (5,10,15). Invalid bounds add nothing.
void FTeskuPhysicsBuilder::AddBoundsBox(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body || !Geometry.IsUsable() || !Geometry.Bounds.IsValid) { return; }
	const FVector Size = Geometry.Bounds.GetSize();
	FKBoxElem Box(Size.X, Size.Y, Size.Z);
	Box.Center = Geometry.Bounds.GetCenter();
	Body->AggGeom.BoxElems.Add(Box);
}

// The radius is half the longest side, so bounds of 10 x 20 x 30 give 15. The sphere spans that
// side and does not reach around the corners of the box.
void FTeskuPhysicsBuilder::AddBoundsSphere(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body || !Geometry.IsUsable() || !Geometry.Bounds.IsValid) { return; }
	FKSphereElem Sphere(Geometry.Bounds.GetExtent().GetMax());
	Sphere.Center = Geometry.Bounds.GetCenter();
	Body->AggGeom.SphereElems.Add(Sphere);
}

TArray<FKConvexElem> FTeskuPhysicsBuilder::MakeDecomposedHulls(const FTeskuLod0Geometry& Geometry, int32 HullCount, int32 MaxHullVertices)
{
	// A count of zero or less stops here; cast to uint32, a negative one would become a huge
	// number of hulls.
	if (!Geometry.IsUsable() || HullCount <= 0) { return TArray<FKConvexElem>(); }
	// The corners are read where they are: a copy would be one int a corner, millions of them.
	return DecomposeMeshToConvexElems(Geometry.Vertices, Geometry.Indices, (uint32)HullCount, MaxHullVertices);
}

// Takes every LOD0 vertex as a point of one convex element. Unusable geometry gives an empty
// array.
TArray<FKConvexElem> FTeskuPhysicsBuilder::MakeSingleHull(const FTeskuLod0Geometry& Geometry)
{
	TArray<FKConvexElem> Hulls;
	if (!Geometry.IsUsable()) { return Hulls; }
	FKConvexElem& Hull = Hulls.AddDefaulted_GetRef();
	Hull.VertexData.Reserve(Geometry.Vertices.Num());
	for (const FVector3f& Vertex : Geometry.Vertices) { Hull.VertexData.Add(FVector(Vertex)); }
	// The element's box does not follow its vertices by itself, so it is worked out again once
	// they are all in.
	Hull.UpdateElemBox();
	return Hulls;
}

// Appends to the shapes already on the body and neither clears nor cooks them; that is left to the
// caller. False means there was no body or no hull came out.
bool FTeskuPhysicsBuilder::AddDecomposedHulls(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry, int32 HullCount, int32 MaxHullVertices)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body) { return false; }
	TArray<FKConvexElem> Hulls = MakeDecomposedHulls(Geometry, HullCount, MaxHullVertices);
	// Read before the append, which empties the array.
	const bool bAdded = !Hulls.IsEmpty();
	Body->AggGeom.ConvexElems.Append(MoveTemp(Hulls));
	return bAdded;
}

bool FTeskuPhysicsBuilder::AddSingleHull(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body) { return false; }
	TArray<FKConvexElem> Hulls = MakeSingleHull(Geometry);
	const bool bAdded = !Hulls.IsEmpty();
	Body->AggGeom.ConvexElems.Append(MoveTemp(Hulls));
	return bAdded;
}

// The hook gets the index of each approximation just before the work's cancel check, on whatever
// thread runs the work. An empty function turns it off.
void FTeskuPhysicsBuilder::SetBeforeHullsForTesting(TFunction<void(int32)> Hook)
{
	Tesku::Private::CollisionBuilder::BeforeHulls() = MoveTemp(Hook);
}
