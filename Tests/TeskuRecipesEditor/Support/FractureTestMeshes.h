// Closed test solids made of unit voxels (scaled), as geometry collections or static meshes, and
// the checks a cut piece must pass: closed, its volume, the points it spans.
#pragma once

#include "CoreMinimal.h"
#include "GeometryCollection/GeometryCollection.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"

namespace UE::Testing::Fracture
{
	/** Filled cells of a grid; the solid is their union, each cell Scale across, starting at Origin. */
	struct FVoxelShape
	{
		TSet<FIntVector> Cells;
		FVector Scale = FVector(1.0);
		FVector Origin = FVector::ZeroVector;
	};

	struct FTriangleSoup
	{
		TArray<FVector3f> Positions;
		TArray<FIntVector> Triangles;
	};

	/** The solid's outer faces as triangles in the engine's winding, corners shared by grid point. */
	inline FTriangleSoup Surface(const FVoxelShape& Shape)
	{
		FTriangleSoup Soup;
		TMap<FIntVector, int32> Corner;
		auto Point = [&](const FIntVector& Grid)
		{
			if (const int32* Known = Corner.Find(Grid)) { return *Known; }
			const FVector P = Shape.Origin + FVector(Grid.X, Grid.Y, Grid.Z) * Shape.Scale;
			return Corner.Add(Grid, Soup.Positions.Add(FVector3f(P)));
		};
		const FIntVector Directions[6] = {FIntVector(1, 0, 0), FIntVector(-1, 0, 0), FIntVector(0, 1, 0), FIntVector(0, -1, 0), FIntVector(0, 0, 1), FIntVector(0, 0, -1)};
		for (const FIntVector& Cell : Shape.Cells)
		{
			for (const FIntVector& Out : Directions)
			{
				if (Shape.Cells.Contains(Cell + Out)) { continue; }
				// The face's two in-plane axes, ordered so that U x V points out.
				const int32 Axis = Out.X != 0 ? 0 : (Out.Y != 0 ? 1 : 2);
				const int32 Sign = Out.X + Out.Y + Out.Z;
				FIntVector U(0, 0, 0), V(0, 0, 0);
				U[(Axis + 1) % 3] = 1;
				V[(Axis + 2) % 3] = 1;
				if (Sign < 0) { Swap(U, V); }
				const FIntVector Base = Cell + (Sign > 0 ? Out : FIntVector(0, 0, 0));
				const int32 A = Point(Base), B = Point(Base + U), C = Point(Base + U + V), D = Point(Base + V);
				// The engine's winding: (C - A) x (B - A) points out, so the corners run V-first.
				Soup.Triangles.Add(FIntVector(A, D, C));
				Soup.Triangles.Add(FIntVector(A, C, B));
			}
		}
		return Soup;
	}

	/** A collection of one bone holding the solid, material 0 outside and 1 for cut faces. */
	inline FGeometryCollection MakeCollection(const FVoxelShape& Shape)
	{
		FGeometryCollection Collection;
		const FTriangleSoup Soup = Surface(Shape);
		const int32 Bone = Collection.AddElements(1, FTransformCollection::TransformGroup);
		TArray<int32> Materials;
		TArray<uint8> Internal;
		Materials.Init(0, Soup.Triangles.Num());
		Internal.Init(0, Soup.Triangles.Num());
		Collection.AppendGeometry(Bone, Soup.Positions, Soup.Triangles, Materials, Internal, 1);
		Collection.UpdateBoundingBox();
		return Collection;
	}

	/** The solid as a static mesh description: one slot, every triangle with its own corners' instances. */
	inline FMeshDescription MakeMeshDescription(const FVoxelShape& Shape, const TCHAR* SlotName = TEXT("Default"))
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		Attributes.GetPolygonGroupMaterialSlotNames()[Group] = SlotName;
		const FTriangleSoup Soup = Surface(Shape);
		TArray<FVertexID> Vertices;
		for (const FVector3f& Position : Soup.Positions)
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = Position;
			Vertices.Add(Vertex);
		}
		for (const FIntVector& Triangle : Soup.Triangles)
		{
			const FVertexInstanceID Corners[3] = {Mesh.CreateVertexInstance(Vertices[Triangle.X]), Mesh.CreateVertexInstance(Vertices[Triangle.Y]),
				Mesh.CreateVertexInstance(Vertices[Triangle.Z])};
			Mesh.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Corners, 3));
		}
		return Mesh;
	}

	inline FVoxelShape Block(int32 X, int32 Y, int32 Z, const FVector& Scale, const FVector& Origin)
	{
		FVoxelShape Shape;
		for (int32 I = 0; I < X; ++I)
			for (int32 J = 0; J < Y; ++J)
				for (int32 K = 0; K < Z; ++K) { Shape.Cells.Add(FIntVector(I, J, K)); }
		Shape.Scale = Scale;
		Shape.Origin = Origin;
		return Shape;
	}

	/** An L of three cells (two along X, one more along Y), Scale per cell. */
	inline FVoxelShape LShape(const FVector& Scale)
	{
		FVoxelShape Shape;
		Shape.Cells = {FIntVector(0, 0, 0), FIntVector(1, 0, 0), FIntVector(0, 1, 0)};
		Shape.Scale = Scale;
		return Shape;
	}

	/** A square ring of eight cells around an empty middle: a cut across it has a hole. */
	inline FVoxelShape Ring(const FVector& Scale)
	{
		FVoxelShape Shape;
		for (int32 I = 0; I < 3; ++I)
			for (int32 J = 0; J < 3; ++J)
			{
				if (I != 1 || J != 1) { Shape.Cells.Add(FIntVector(I, J, 0)); }
			}
		Shape.Scale = Scale;
		return Shape;
	}

	/** The geometry's faces as local triangles (indices into its own vertices). */
	inline TArray<FIntVector> LocalTriangles(const FGeometryCollection& Collection, int32 Geometry)
	{
		TArray<FIntVector> Triangles;
		const int32 First = Collection.VertexStart[Geometry];
		for (int32 Face = Collection.FaceStart[Geometry]; Face < Collection.FaceStart[Geometry] + Collection.FaceCount[Geometry]; ++Face)
		{
			Triangles.Add(Collection.Indices[Face] - FIntVector(First, First, First));
		}
		return Triangles;
	}

	/** True when every edge of the geometry is used once each way: a closed, consistently wound surface. */
	inline bool IsClosed(const FGeometryCollection& Collection, int32 Geometry)
	{
		TMap<TPair<int32, int32>, int32> Uses;
		for (const FIntVector& T : LocalTriangles(Collection, Geometry))
		{
			const int32 C[3] = {T.X, T.Y, T.Z};
			for (int32 Corner = 0; Corner < 3; ++Corner) { ++Uses.FindOrAdd(TPair<int32, int32>(C[Corner], C[(Corner + 1) % 3])); }
		}
		for (const TPair<TPair<int32, int32>, int32>& Use : Uses)
		{
			const int32* Back = Uses.Find(TPair<int32, int32>(Use.Key.Value, Use.Key.Key));
			if (Use.Value != 1 || !Back || *Back != 1) { return false; }
		}
		return !Uses.IsEmpty();
	}

	/** The enclosed volume of the geometry, positive for outward faces in the engine's winding. */
	inline double Volume(const FGeometryCollection& Collection, int32 Geometry)
	{
		double Sum = 0;
		const int32 First = Collection.VertexStart[Geometry];
		for (const FIntVector& T : LocalTriangles(Collection, Geometry))
		{
			const FVector A(Collection.Vertex[First + T.X]), B(Collection.Vertex[First + T.Y]), C(Collection.Vertex[First + T.Z]);
			// (C - A) x (B - A) points out: the signed volume of (A, C, B) with the origin.
			Sum += A | (C ^ B);
		}
		return Sum / 6.0;
	}

	inline double TotalVolume(const FGeometryCollection& Collection)
	{
		double Sum = 0;
		for (int32 Geometry = 0; Geometry < Collection.NumElements(FGeometryCollection::GeometryGroup); ++Geometry) { Sum += Volume(Collection, Geometry); }
		return Sum;
	}

	inline FVector Centroid(const FGeometryCollection& Collection, int32 Geometry)
	{
		FVector Sum = FVector::ZeroVector;
		const int32 Count = Collection.VertexCount[Geometry];
		for (int32 Vertex = 0; Vertex < Count; ++Vertex) { Sum += FVector(Collection.Vertex[Collection.VertexStart[Geometry] + Vertex]); }
		return Count ? Sum / Count : Sum;
	}

	/** The nearest site to a point: the Voronoi cell the point lies in. */
	inline int32 NearestSite(const TArray<FVector>& Sites, const FVector& Point)
	{
		int32 Best = 0;
		for (int32 Site = 1; Site < Sites.Num(); ++Site)
		{
			if (FVector::DistSquared(Sites[Site], Point) < FVector::DistSquared(Sites[Best], Point)) { Best = Site; }
		}
		return Best;
	}
}
