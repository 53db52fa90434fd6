// The cyclorama: a 12 m back wall curving through a 3.5 m cove into a 24 m floor, 50 m wide, open
// toward +X. An asset already under its path is used as it is, so a user's edits hold.
#include "Commands/TeskuStudioCyclorama.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "MeshDescription.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "UObject/Package.h"

namespace Tesku::Private::StudioCyclorama
{
	// Each asset has two strings here: the package path for CreatePackage, and the
	// "package.object" path for LoadObject. The object part must equal the name given to NewObject
	// further down, or a later call would not find the asset that was built.
	const TCHAR* const MeshPackage = TEXT("/Game/Tesku/Studio/SM_Tesku_Cyclorama");
	const TCHAR* const MeshObject = TEXT("/Game/Tesku/Studio/SM_Tesku_Cyclorama.SM_Tesku_Cyclorama");
	const TCHAR* const FloorPackage = TEXT("/Game/Tesku/Studio/PM_Tesku_StudioFloor");
	const TCHAR* const FloorObject = TEXT("/Game/Tesku/Studio/PM_Tesku_StudioFloor.PM_Tesku_StudioFloor");
	const TCHAR* const SlotMaterial = TEXT("/Engine/BasicShapes/BasicShapeMaterial.BasicShapeMaterial");

	const double WallHeight = 1200.0;
	const double CoveRadius = 350.0;
	// X of the floor's front edge, measured from the wall face at X = 0. The cove takes the first
	// 350, so the flat part is 2750 - 350 = 2400 cm.
	const double FloorDepth = 2750.0;
	// Segments in the quarter circle. The step angle in BuildProfile is written as pi / 48, which
	// is 90 / 24 = 3.75 degrees, so the two must change together or the arc no longer ends at the
	// floor.
	const int32 CoveSteps = 24;
	// Vertices across the width, giving eight quads. The 625 spacing used below is 2 * HalfWidth /
	// (Columns - 1) = 5000 / 8, so a change here or to HalfWidth needs a new spacing in both
	// places.
	const int32 Columns = 9;
	const double HalfWidth = 2500.0;

	/** One point of the profile in the XZ plane, with its normal in that plane. */
	struct FProfilePoint
	{
		FVector2D Position;
		FVector2D Normal;
	};

	// Gives the zero vector for lengths up to 1e-4, so there is no division by zero.
	FVector2D SafeNormal2D(const FVector2D& Vector)
	{
		const double SquaredLength = Vector.SizeSquared();
		return SquaredLength <= 1e-8 ? FVector2D::ZeroVector : Vector / FMath::Sqrt(SquaredLength);
	}

	// Lists the profile from the top of the wall down through the cove to the front of the floor:
	// 2 + 23 + 2 = 27 points. BuildDescription turns each point into a row of vertices, so the
	// order here sets both the V direction and which rows are joined.
	TArray<FProfilePoint> BuildProfile()
	{
		TArray<FProfilePoint> Profile;
		Profile.Add({FVector2D(0, WallHeight), FVector2D(1, 0)});
		Profile.Add({FVector2D(0, CoveRadius), FVector2D(1, 0)});
		const FVector2D Axis(CoveRadius, CoveRadius);
		// Steps 0 and 24 are left out because they are the points (0, 350) and (350, 0), added by
		// hand with exact axis normals. A duplicate there would make a segment of almost no
		// length.
		for (int32 Step = 1; Step < CoveSteps; ++Step)
		{
			// The angle runs from pi, at the wall, toward 3/2 pi, at the floor. Step 12 is 225
			// degrees, which gives the point (102.5, 102.5) and the normal (0.707, 0.707) toward
			// the cove's axis.
			const float Angle = UE_PI + float(Step) * (UE_PI / 48.0f);
			const FVector2D Point(CoveRadius + CoveRadius * FMath::Cos(Angle), CoveRadius + CoveRadius * FMath::Sin(Angle));
			Profile.Add({Point, SafeNormal2D(Axis - Point)});
		}
		Profile.Add({FVector2D(CoveRadius, 0), FVector2D(0, 1)});
		Profile.Add({FVector2D(FloorDepth, 0), FVector2D(0, 1)});
		return Profile;
	}

	FMeshDescription BuildDescription()
	{
		const TArray<FProfilePoint> Profile = BuildProfile();
		// Running distance along the profile, used for V so that a texture keeps an even scale
		// over wall, cove and floor. The cove starts at 850 of about 3800, so V is about 0.22
		// there.
		TArray<double> Length;
		Length.Add(0.0);
		for (int32 Index = 1; Index < Profile.Num(); ++Index)
		{
			Length.Add(Length.Last() + FVector2D::Distance(Profile[Index - 1].Position, Profile[Index].Position));
		}

		FMeshDescription Description;
		FStaticMeshAttributes Attributes(Description);
		// The attributes must be registered before the getters below can return usable references.
		Attributes.Register();
		Attributes.GetVertexInstanceUVs().SetNumChannels(1);
		const FPolygonGroupID Group = Description.CreatePolygonGroup();
		// This slot name ties the triangles to the material slot that BuildMesh adds, so the two
		// names must stay the same.
		Attributes.GetPolygonGroupMaterialSlotNames()[Group] = FName(TEXT("Backdrop"));

		TVertexAttributesRef<FVector3f> Positions = Attributes.GetVertexPositions();
		// Row by row, so the vertex of a row and column is at Row * Columns + Column, which Corner
		// relies on.
		TArray<FVertexID> Vertices;
		for (const FProfilePoint& Point : Profile)
		{
			for (int32 Column = 0; Column < Columns; ++Column)
			{
				const FVertexID Vertex = Description.CreateVertex();
				Positions[Vertex] = FVector3f(float(Point.Position.X), float(-HalfWidth + 625.0 * Column), float(Point.Position.Y));
				Vertices.Add(Vertex);
			}
		}

		TVertexInstanceAttributesRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		TVertexInstanceAttributesRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		// Makes a new vertex instance for each triangle corner. Corners on the same row get the
		// same normal, so neighbouring segments shade without an edge even though they share no
		// instance.
		const auto Corner = [&](int32 Row, int32 Column)
		{
			const FVertexInstanceID Instance = Description.CreateVertexInstance(Vertices[Row * Columns + Column]);
			Normals[Instance] = FVector3f(float(Profile[Row].Normal.X), 0.0f, float(Profile[Row].Normal.Y));
			UVs.Set(Instance, 0, FVector2f(float(Column) / float(Columns - 1), float(Length[Row] / Length.Last())));
			return Instance;
		};
		const auto Place = [&](int32 Row, int32 Column) { return FVector(Profile[Row].Position.X, -HalfWidth + 625.0 * Column, Profile[Row].Position.Y); };
		for (int32 Row = 1; Row < Profile.Num(); ++Row)
		{
			// The mean of the two rows' normals stands for the segment's open side and is only
			// used to choose the winding.
			const FVector2D Sum = SafeNormal2D(Profile[Row - 1].Normal + Profile[Row].Normal);
			const FVector SegmentNormal(Sum.X, 0.0, Sum.Y);
			for (int32 Column = 1; Column < Columns; ++Column)
			{
				const int32 Triangles[2][3][2] = {
					{{Row - 1, Column - 1}, {Row, Column - 1}, {Row, Column}},
					{{Row - 1, Column - 1}, {Row, Column}, {Row - 1, Column}},
				};
				for (const auto& Triangle : Triangles)
				{
					const FVector A = Place(Triangle[0][0], Triangle[0][1]);
					const FVector B = Place(Triangle[1][0], Triangle[1][1]);
					const FVector C = Place(Triangle[2][0], Triangle[2][1]);
					// The engine's front face is the one (C - A) x (B - A) points out of: toward the open side.
					const bool bKeep = FVector::DotProduct(FVector::CrossProduct(B - A, C - A), SegmentNormal) <= 0.0;
					// Swaps the last two corners when the triangle would face backward. On the
					// wall, A = (0, -2500, 1200), B = (0, -2500, 350) and C = (0, -1875, 350) give
					// a cross product along +X, the same way as the normal, so the order becomes
					// A, C, B.
					const int32 Order[3] = {0, bKeep ? 1 : 2, bKeep ? 2 : 1};
					FVertexInstanceID Instances[3];
					for (int32 K = 0; K < 3; ++K) { Instances[K] = Corner(Triangle[Order[K]][0], Triangle[Order[K]][1]); }
					Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Instances, 3));
				}
			}
		}
		return Description;
	}

	// Simple collision from two boxes whose inner faces lie on the visible surface: the floor's
	// top at Z = -30 + 30 = 0 and the wall's front at X = -30 + 30 = 0. The boxes meet in a square
	// corner, so the cove's curve exists only in the complex collision.
	void AddSlabs(UBodySetup& Body)
	{
		Body.AggGeom.BoxElems.Reset();
		FKBoxElem Floor(float(FloorDepth), float(2.0 * HalfWidth), 60.0f);
		Floor.Center = FVector(FloorDepth / 2.0, 0.0, -30.0);
		FKBoxElem Wall(60.0f, float(2.0 * HalfWidth), float(WallHeight));
		Wall.Center = FVector(-30.0, 0.0, WallHeight / 2.0);
		Body.AggGeom.BoxElems.Add(Floor);
		Body.AggGeom.BoxElems.Add(Wall);
	}

	UStaticMesh* BuildMesh()
	{
		UPackage* Package = CreatePackage(MeshPackage);
		if (!Package) { return nullptr; }
		// RF_Standalone keeps the new asset from garbage collection while nothing refers to it
		// yet.
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(TEXT("SM_Tesku_Cyclorama")), RF_Public | RF_Standalone);
		if (!Mesh) { return nullptr; }
		UMaterialInterface* Material = LoadObject<UMaterialInterface>(nullptr, SlotMaterial, nullptr, LOAD_Quiet | LOAD_NoWarn);
		Mesh->GetStaticMaterials().Add(FStaticMaterial(Material, FName(TEXT("Backdrop")), FName(TEXT("Backdrop"))));

		FStaticMeshSourceModel& Source = Mesh->AddSourceModel();
		// The profile's own normals keep the cove smooth.
		Source.BuildSettings.bRecomputeNormals = false;
		Source.BuildSettings.bRecomputeTangents = true;
		Source.BuildSettings.bGenerateLightmapUVs = false;
		// The description is created for LOD 0 and then committed to the source model added above,
		// which Build reads.
		Mesh->CreateMeshDescription(0, BuildDescription());
		Mesh->CommitMeshDescription(0);

		Mesh->CreateBodySetup();
		if (UBodySetup* Body = Mesh->GetBodySetup())
		{
			Body->CollisionTraceFlag = CTF_UseSimpleAndComplex;
			AddSlabs(*Body);
			// This creates the floor material as well when it does not exist yet.
			Body->PhysMaterial = TeskuStudio::GetStudioFloorMaterial();
		}
		Mesh->Build(true);
		Mesh->PostEditChange();
		// The package is only marked dirty, not saved. Until it is saved the mesh lives in memory,
		// where LoadObject finds it on the next call.
		Mesh->MarkPackageDirty();
		FAssetRegistryModule::AssetCreated(Mesh);
		return Mesh;
	}
}

UStaticMesh* TeskuStudio::GetCycloramaMesh()
{
	using namespace Tesku::Private::StudioCyclorama;
	if (UStaticMesh* Existing = LoadObject<UStaticMesh>(nullptr, MeshObject, nullptr, LOAD_Quiet | LOAD_NoWarn)) { return Existing; }
	return BuildMesh();
}

UPhysicalMaterial* TeskuStudio::GetStudioFloorMaterial()
{
	using namespace Tesku::Private::StudioCyclorama;
	if (UPhysicalMaterial* Existing = LoadObject<UPhysicalMaterial>(nullptr, FloorObject, nullptr, LOAD_Quiet | LOAD_NoWarn)) { return Existing; }
	UPackage* Package = CreatePackage(FloorPackage);
	if (!Package) { return nullptr; }
	UPhysicalMaterial* Floor = NewObject<UPhysicalMaterial>(Package, FName(TEXT("PM_Tesku_StudioFloor")), RF_Public | RF_Standalone);
	if (!Floor) { return nullptr; }
	Floor->Friction = 0.6f;
	Floor->StaticFriction = 0.6f;
	Floor->Restitution = 0.0f;
	// A prop dropped on the floor bounces as its own restitution says.
	Floor->RestitutionCombineMode = EFrictionCombineMode::Max;
	// Without this flag the engine ignores the asset's own combine mode and uses the project's.
	// With Max, a floor of 0 and a prop of 0.4 give 0.4.
	Floor->bOverrideRestitutionCombineMode = true;
	Floor->MarkPackageDirty();
	FAssetRegistryModule::AssetCreated(Floor);
	return Floor;
}
