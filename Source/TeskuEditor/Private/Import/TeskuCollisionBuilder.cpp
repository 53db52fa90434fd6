#include "TeskuPhysicsBuilder.h"

#include "ConvexDecompTool.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicsEngine/BodySetup.h"
#include "UObject/Package.h"

namespace Tesku::Private::CollisionBuilder
{
	/** The approximations to build, each once, in the order the package first asks for them. */
	TArray<ETeskuColliderApproximation> ApproximationsToBuild(const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode)
	{
		TArray<ETeskuColliderApproximation> List;
		if (Mode == ETeskuCollisionMode::UsdThenConvex)
		{
			for (const FTeskuUsdCollider& Collider : Info.Colliders)
			{
				if (Collider.bEnabled) { List.AddUnique(Collider.Approximation); }
			}
		}
		if (List.IsEmpty() && Mode != ETeskuCollisionMode::None) { List.Add(ETeskuColliderApproximation::ConvexHull); }
		return List;
	}

	UBodySetup* BodyOf(UStaticMesh* Mesh) { return Mesh ? Mesh->GetBodySetup() : nullptr; }
}

void FTeskuPhysicsBuilder::BuildCollisionFromPackage(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::CollisionBuilder;
	if (!Mesh) { return; }
	const TArray<ETeskuColliderApproximation> Approximations = ApproximationsToBuild(Info, Mode);
	if (Approximations.IsEmpty()) { return; }
	const FTeskuLod0Geometry Geometry = CollectLod0Geometry(Mesh);
	if (!Geometry.IsUsable())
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
	Body->Modify();
	Body->RemoveSimpleCollision();

	for (const ETeskuColliderApproximation Approximation : Approximations)
	{
		switch (Approximation)
		{
		case ETeskuColliderApproximation::ConvexHull:
			if (!AddDecomposedHulls(Mesh, Geometry, 1, 64)) { AddSingleHull(Mesh, Geometry); }
			break;
		case ETeskuColliderApproximation::ConvexDecomposition:
			if (!AddDecomposedHulls(Mesh, Geometry, 16, 32))
			{
				Warnings.Add(TEXT("Convex decomposition failed; used a single convex hull."));
				AddSingleHull(Mesh, Geometry);
			}
			break;
		case ETeskuColliderApproximation::BoundingCube:
			AddBoundsBox(Mesh, Geometry);
			break;
		case ETeskuColliderApproximation::BoundingSphere:
			AddBoundsSphere(Mesh, Geometry);
			break;
		default:
			// A plain mesh collider: its own triangles serve a static body; a moving one needs hulls.
			if (Info.bRigidBody && !AddDecomposedHulls(Mesh, Geometry, 16, 32)) { AddSingleHull(Mesh, Geometry); }
			break;
		}
	}

	Body->CollisionTraceFlag = Body->AggGeom.GetElementCount() > 0 ? CTF_UseSimpleAndComplex : CTF_UseComplexAsSimple;
	FBodyInstance& Instance = Body->DefaultInstance;
	Instance.SetCollisionProfileName(Info.bRigidBody ? FName(TEXT("PhysicsActor")) : FName(TEXT("BlockAll")));
	// The mass step sets these again from the package when it runs after this.
	Instance.bSimulatePhysics = false;
	Instance.bOverrideMass = false;
	Instance.bUseCCD = false;
	Body->InvalidatePhysicsData();
	Body->CreatePhysicsMeshes();
	Mesh->bCustomizedCollision = true;
	Mesh->CreateNavCollision(true);
	Mesh->MarkPackageDirty();
}

void FTeskuPhysicsBuilder::AddBoundsBox(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body || !Geometry.IsUsable() || !Geometry.Bounds.IsValid) { return; }
	const FVector Size = Geometry.Bounds.GetSize();
	FKBoxElem Box(Size.X, Size.Y, Size.Z);
	Box.Center = Geometry.Bounds.GetCenter();
	Body->AggGeom.BoxElems.Add(Box);
}

void FTeskuPhysicsBuilder::AddBoundsSphere(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body || !Geometry.IsUsable() || !Geometry.Bounds.IsValid) { return; }
	FKSphereElem Sphere(Geometry.Bounds.GetExtent().GetMax());
	Sphere.Center = Geometry.Bounds.GetCenter();
	Body->AggGeom.SphereElems.Add(Sphere);
}

bool FTeskuPhysicsBuilder::AddDecomposedHulls(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry, int32 HullCount, int32 MaxHullVertices)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body || !Geometry.IsUsable() || HullCount <= 0) { return false; }
	TArray<uint32> Indices;
	Indices.Reserve(Geometry.Indices.Num());
	for (const int32 Index : Geometry.Indices) { Indices.Add((uint32)Index); }
	// Decomposed into a body of its own, so a failure half way leaves the mesh's body as it was.
	UBodySetup* Scratch = NewObject<UBodySetup>(GetTransientPackage(), NAME_None, RF_Transient);
	DecomposeMeshToHulls(Scratch, Geometry.Vertices, Indices, (uint32)HullCount, MaxHullVertices, 100000);
	const bool bAdded = !Scratch->AggGeom.ConvexElems.IsEmpty();
	Body->AggGeom.ConvexElems.Append(Scratch->AggGeom.ConvexElems);
	Scratch->MarkAsGarbage();
	return bAdded;
}

bool FTeskuPhysicsBuilder::AddSingleHull(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry)
{
	UBodySetup* Body = Tesku::Private::CollisionBuilder::BodyOf(Mesh);
	if (!Body || !Geometry.IsUsable()) { return false; }
	FKConvexElem Hull;
	Hull.VertexData.Reserve(Geometry.Vertices.Num());
	for (const FVector3f& Vertex : Geometry.Vertices) { Hull.VertexData.Add(FVector(Vertex)); }
	Hull.UpdateElemBox();
	Body->AggGeom.ConvexElems.Add(MoveTemp(Hull));
	return true;
}
