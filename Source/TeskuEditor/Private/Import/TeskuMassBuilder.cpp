/*
 * Turns a static mesh's collision volume, first-level geometry and material density into a mass,
 * and writes that mass and its related settings into the mesh's body setup. ComputeMassKg weighs
 * the collision as a solid, or for hollow assets as a thin skin over the triangles from
 * CollectLod0Geometry. ApplyMassFromCollision stores the result and, given the asset's own
 * physical material, a density that yields the same mass. SetDensityForMass does that last step
 * alone for a chosen mass. CentrePivotUnderMesh changes the geometry itself, so bounds taken
 * before it no longer hold.
 */
#include "TeskuPhysicsBuilder.h"

#include "Async/ParallelFor.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Mesh/TeskuMeshMass.h"
#include "MeshDescription.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"

namespace Tesku::Private::MassBuilder
{
	using TeskuMeshMass::CollisionVolumeCm3;
	using TeskuMeshMass::HasSimpleCollision;

	double SurfaceAreaCm2(const FTeskuLod0Geometry& Geometry)
	{
		double Area = 0.0;
		for (int32 Index = 0; Index + 2 < Geometry.Indices.Num(); Index += 3)
		{
			const FVector A(Geometry.Vertices[Geometry.Indices[Index]]);
			const FVector B(Geometry.Vertices[Geometry.Indices[Index + 1]]);
			const FVector C(Geometry.Vertices[Geometry.Indices[Index + 2]]);
			// Half the length of the cross product of two edges is the triangle's area, whatever
			// its winding; a collapsed triangle adds 0.
			Area += 0.5 * FVector::CrossProduct(B - A, C - A).Size();
		}
		return Area;
	}

	/** The box around every vertex of the description, as CollectLod0Geometry makes it, without copying the triangles. */
	FBox VertexBounds(const FMeshDescription& Description)
	{
		// ForceInit marks the box invalid, so the first point added becomes the box and the origin
		// is not drawn in.
		FBox Bounds(ForceInit);
		const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Description).GetVertexPositions();
		for (const FVertexID Vertex : Description.Vertices().GetElementIDs()) { Bounds += FVector(Positions[Vertex]); }
		return Bounds;
	}

	/** What FTeskuLod0Geometry::IsUsable answers for the description's geometry. */
	bool IsUsableGeometry(const FMeshDescription* Description)
	{
		return Description && Description->Vertices().Num() >= 4 && Description->Triangles().Num() >= 1;
	}
}

// A null mesh or one without a description gives empty lists and an invalid box, which IsUsable
// rejects. Otherwise ids become dense indices by one of two routes, direct for compact
// descriptions and through a table for those with gaps.
FTeskuLod0Geometry FTeskuPhysicsBuilder::CollectLod0Geometry(const UStaticMesh* Mesh)
{
	FTeskuLod0Geometry Geometry;
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	if (!Description)
	{
		return Geometry;
	}
	const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(*Description).GetVertexPositions();
	const int32 NumVertices = Description->Vertices().Num();
	const int32 NumTriangles = Description->Triangles().Num();
	// Both lists are sized once and written in place: a large mesh has millions of corners.
	Geometry.Vertices.SetNumUninitialized(NumVertices);
	Geometry.Indices.SetNumUninitialized(NumTriangles * 3);
	if (NumVertices == Description->Vertices().GetArraySize() && NumTriangles == Description->Triangles().GetArraySize())
	{
		// No freed slot: each vertex's index is its id, and the corners are copied a range at a time
		// on several threads. The box grows vertex by vertex in order, as below (a coordinate that is
		// not a number makes the order matter).
		constexpr int32 PerTask = 16 * 1024;
		const TArrayView<const FVector3f> Values = Positions.GetRawArray();
		FVector3f* const Copy = Geometry.Vertices.GetData();
		for (int32 Index = 0; Index < NumVertices; ++Index)
		{
			Copy[Index] = Values[Index];
			Geometry.Bounds += FVector(Values[Index]);
		}
		// The division rounds up: 40000 triangles make 3 tasks, the last one stopping at 40000,
		// and 0 triangles make none.
		ParallelFor((NumTriangles + PerTask - 1) / PerTask, [&](int32 Task) {
			const int32 End = FMath::Min(NumTriangles, (Task + 1) * PerTask);
			// Each task starts at its own offset, for example 49152 for task 1, so the ranges
			// never overlap and no lock is needed.
			uint32* Out = Geometry.Indices.GetData() + Task * PerTask * 3;
			for (int32 Triangle = Task * PerTask; Triangle < End; ++Triangle)
			{
				for (const FVertexInstanceID Instance : Description->GetTriangleVertexInstances(FTriangleID(Triangle)))
				{
					// A corner with an out-of-range vertex is still written, as index 0; skipping
					// it would shift the corners that follow.
					const int32 Slot = Description->GetVertexInstanceVertex(Instance).GetValue();
					*Out++ = uint32(Slot >= 0 && Slot < NumVertices ? Slot : 0);
				}
			}
		});
		return Geometry;
	}
	// Element ids are slots of an array: a table by slot finds each corner's vertex without hashing.
	TArray<int32> IndexOfVertex;
	// With slots 0, 2 and 3 in use the table becomes 0, INDEX_NONE, 1, 2, so a corner on slot 3 is
	// written as index 2.
	IndexOfVertex.Init(INDEX_NONE, Description->Vertices().GetArraySize());
	{
		FVector3f* Out = Geometry.Vertices.GetData();
		int32 Next = 0;
		for (const FVertexID Vertex : Description->Vertices().GetElementIDs())
		{
			const FVector3f Position = Positions[Vertex];
			IndexOfVertex[Vertex.GetValue()] = Next;
			Out[Next++] = Position;
			Geometry.Bounds += FVector(Position);
		}
	}
	{
		uint32* Out = Geometry.Indices.GetData();
		const int32* Table = IndexOfVertex.GetData();
		const int32 TableSize = IndexOfVertex.Num();
		for (const FTriangleID Triangle : Description->Triangles().GetElementIDs())
		{
			for (const FVertexInstanceID Instance : Description->GetTriangleVertexInstances(Triangle))
			{
				const int32 Slot = Description->GetVertexInstanceVertex(Instance).GetValue();
				const int32 Index = Slot >= 0 && Slot < TableSize ? Table[Slot] : INDEX_NONE;
				*Out++ = uint32(Index != INDEX_NONE ? Index : 0);
			}
		}
	}
	return Geometry;
}

// Returns 0 when there is no simple collision, no positive density or no finite result. bOutShell
// is cleared first and set only once the shell estimate is used, so a hollow asset with unusable
// geometry is reported as solid.
float FTeskuPhysicsBuilder::ComputeMassKg(const UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, bool* bOutShell)
{
	using namespace Tesku::Private::MassBuilder;
	if (bOutShell)
	{
		*bOutShell = false;
	}
	const float Density = ResolveDensityKgM3(Info);
	if (!HasSimpleCollision(Mesh) || !(Density > 0.0f))
	{
		return 0.0f;
	}
	// 1e-6 turns cubic centimetres into cubic metres: 500000 cm3 at 700 kg/m3 is 350 kg.
	const double Solid = double(CollisionVolumeCm3(Mesh)) * 1e-6 * Density;
	if (!Info.Enrichment.bHollow)
	{
		return FMath::IsFinite(Solid) ? float(Solid) : 0.0f;
	}
	const FTeskuLod0Geometry Geometry = CollectLod0Geometry(Mesh);
	if (!Geometry.IsUsable())
	{
		return FMath::IsFinite(Solid) ? float(Solid) : 0.0f;
	}
	const FTeskuMaterialInfo* First = Info.Enrichment.Materials.IsEmpty() ? nullptr : &Info.Enrichment.Materials[0];
	// The first material alone decides the wall thickness: its token, else its value, else an
	// empty word when no material is listed.
	const FString ClassWord = First ? (First->MaterialClass.Token.IsEmpty() ? First->MaterialClass.Value : First->MaterialClass.Token) : FString();
	// 1e-4 turns the area into square metres. A 1 m cube has 60000 cm2, so at 0.002 m and 7800
	// kg/m3 it weighs 93.6 kg.
	const double Shell = double(ShellThicknessM(ClassWord)) * SurfaceAreaCm2(Geometry) * 1e-4 * Density;
	if (bOutShell)
	{
		*bOutShell = true;
	}
	// A skin can't outweigh the solid body, as the area estimate would claim for thin or finely
	// detailed meshes. bOutShell stays true even when the solid mass wins.
	const double Mass = Solid > 0.0 ? FMath::Min(Shell, Solid) : Shell;
	return FMath::IsFinite(Mass) ? float(Mass) : 0.0f;
}

float FTeskuPhysicsBuilder::ApplyMassFromCollision(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, TArray<FString>& Warnings,
	UPhysicalMaterial* AssetPhysicalMaterial)
{
	using namespace Tesku::Private::MassBuilder;
	// These are the conditions under which ComputeMassKg gives 0 at once; testing them here leaves
	// the body untouched and adds no warning.
	if (!HasSimpleCollision(Mesh) || !(ResolveDensityKgM3(Info) > 0.0f))
	{
		return 0.0f;
	}
	UBodySetup* Body = Mesh->GetBodySetup();
	FBodyInstance& Instance = Body->DefaultInstance;
	// Only the size is read here: the triangles are not copied.
	const FMeshDescription* Description = Mesh->GetMeshDescription(0);
	const bool bUsable = IsUsableGeometry(Description);
	const FBox GeometryBounds = bUsable ? VertexBounds(*Description) : FBox(ForceInit);
	bool bShell = false;
	const float Mass = ComputeMassKg(Mesh, Info, &bShell);
	// Modify records the body before the first change, so an undo can restore it. The inertia
	// scale is then written even if the mass turns out to be 0, replacing one left by an earlier
	// run.
	Body->Modify();
	// A thin shell spins like a hollow object: its mass sits away from the middle.
	Instance.SetInertiaTensorScale(bShell ? FVector(1.6) : FVector::OneVector);
	if (!(Mass > 0.0f))
	{
		Warnings.Add(TEXT("Could not compute a mass from the collision volume; Unreal's density-based mass applies."));
		return 0.0f;
	}
	Instance.SetMassOverride(Mass, true);
	const float Volume = CollisionVolumeCm3(Mesh);
	if (AssetPhysicalMaterial && Volume > 0.0f)
	{
		AssetPhysicalMaterial->Modify();
		// Physical materials hold grams per cubic centimetre: 7.8 kg over 1000 cm3 gives 7.8. For
		// a shell this is the average over the whole collision volume, well below the density of
		// the material itself.
		AssetPhysicalMaterial->Density = Mass * 1000.0f / Volume;
		// Unreal raises a density-based mass to this power; at 1 the mass stays equal to density
		// times volume.
		AssetPhysicalMaterial->RaiseMassToPower = 1.0f;
		AssetPhysicalMaterial->MarkPackageDirty();
	}
	else if (!AssetPhysicalMaterial && Body->PhysMaterial)
	{
		Warnings.Add(FString::Printf(TEXT("The body uses the shared physical material %s: placed actors weigh by its density, not Tesku's %.2f kg."),
			*Body->PhysMaterial->GetName(), Mass));
	}
	const FVector Size = bUsable ? GeometryBounds.GetSize() : Mesh->GetBoundingBox().GetSize();
	// Thin bodies can pass through others between two physics steps, so a smallest side under 5 cm
	// turns on continuous collision even if the asset didn't ask: a 200 x 100 x 2 cm board gets
	// it.
	Instance.SetUseCCD(Info.bEnableCcd || Size.GetMin() < 5.0);
	// Negative or non-finite damping leaves the instance's current value in place.
	if (FMath::IsFinite(Info.LinearDamping) && Info.LinearDamping >= 0.0f)
	{
		Instance.SetLinearDamping(Info.LinearDamping);
	}
	if (FMath::IsFinite(Info.AngularDamping) && Info.AngularDamping >= 0.0f)
	{
		Instance.SetAngularDamping(Info.AngularDamping);
	}
	Instance.SleepFamily = Mass < 0.5f ? ESleepFamily::Sensitive : ESleepFamily::Normal;
	Mesh->MarkPackageDirty();
	return Mass;
}

float FTeskuPhysicsBuilder::MeshMassKg(const UStaticMesh* Mesh) { return TeskuMeshMass::MassKg(Mesh); }

// Solves mass = density x volume for the density. On false the material has not been changed; the
// negated comparisons also reject values that are not numbers.
bool FTeskuPhysicsBuilder::SetDensityForMass(UPhysicalMaterial* Material, const UStaticMesh* Mesh, float MassKg)
{
	const float Volume = Tesku::Private::MassBuilder::CollisionVolumeCm3(Mesh);
	if (!Material || !(Volume > 0.0f) || !(MassKg > 0.0f) || !FMath::IsFinite(MassKg))
	{
		return false;
	}
	Material->Modify();
	Material->RaiseMassToPower = 1.0f;
	Material->Density = MassKg * 1000.0f / Volume;
	Material->MarkPackageDirty();
	return true;
}

// Returns true only if the mesh was moved. A second call normally finds the centre at the pivot
// and does nothing. Only mesh descriptions are edited here, not the body setup.
bool FTeskuPhysicsBuilder::CentrePivotUnderMesh(UStaticMesh* Mesh, TArray<FString>& Warnings)
{
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	if (!Description || Description->Vertices().Num() == 0)
	{
		return false;
	}
	const FBox Bounds = Tesku::Private::MassBuilder::VertexBounds(*Description);
	const FVector Centre = Bounds.GetCenter();
	const FVector HalfSize = Bounds.GetExtent();
	const double Offset = FMath::Sqrt(Centre.X * Centre.X + Centre.Y * Centre.Y);
	// The pivot may sit off-centre by up to the larger horizontal half-size, and by at least 10 cm
	// for small meshes. A 100 x 60 cm mesh has a threshold of 50: 40 cm off stays, 300 cm off is
	// moved.
	const double Threshold = FMath::Max(FMath::Max(HalfSize.X, HalfSize.Y), 10.0);
	if (!FMath::IsFinite(Offset) || Offset <= Threshold)
	{
		return false;
	}
	// Z stays: the base keeps resting where it was.
	const FTransform Move(FVector(-Centre.X, -Centre.Y, 0.0));
	// Every level gets the same move, measured on level 0, so the levels stay aligned when they
	// switch.
	for (int32 Lod = 0; Lod < Mesh->GetNumSourceModels(); ++Lod)
	{
		if (FMeshDescription* LodDescription = Mesh->GetMeshDescription(Lod))
		{
			FStaticMeshOperations::ApplyTransform(*LodDescription, Move);
			Mesh->CommitMeshDescription(Lod);
		}
	}
	Mesh->MarkPackageDirty();
	Warnings.Add(FString::Printf(TEXT("The mesh sat %.2f m from its pivot; moved it so the pivot is under its middle."), Offset / 100.0));
	return true;
}
