#include "StaticMeshOperations.h"

#include "MeshAttributes.h"
#include "ParallelForElements.h"
#include "StaticMeshAttributes.h"

#include <atomic>
#include <cmath>
#include <emmintrin.h>

namespace
{
	using UE::StaticMeshOperations::Private::ElementBatch;
	using UE::StaticMeshOperations::Private::ParallelForElements;

	// The vector arithmetic of the loops over every corner, written out in exactly the operations and
	// order of FVector's own (so each value is the same to the bit), and inlined whatever the build's
	// inlining limit: out of line, the calls cost more than the arithmetic.
	FORCEINLINE FVector Difference(const FVector3f& To, const FVector3f& From)
	{
		return FVector(double(To.X) - double(From.X), double(To.Y) - double(From.Y), double(To.Z) - double(From.Z));
	}
	FORCEINLINE double Dot(const FVector& A, const FVector& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
	FORCEINLINE FVector Cross(const FVector& A, const FVector& B) { return FVector(A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X); }
	/** As FVector::GetSafeNormal. */
	FORCEINLINE FVector SafeNormal(const FVector& V, double Tolerance = double(UE_SMALL_NUMBER))
	{
		const double SquareSum = V.X * V.X + V.Y * V.Y + V.Z * V.Z;
		if (SquareSum == 1.0) { return V; }
		if (SquareSum < Tolerance) { return FVector::ZeroVector; }
		const double Scale = 1.0 / std::sqrt(SquareSum);
		return FVector(V.X * Scale, V.Y * Scale, V.Z * Scale);
	}
	/**
	 * SafeNormal(A) and SafeNormal(B) at once, in two lanes: lane for lane the same operations, so the
	 * same values to the bit, with the square root and the division made for both by one instruction.
	 */
	FORCEINLINE void SafeNormals(const FVector& A, const FVector& B, FVector& OutA, FVector& OutB)
	{
		const __m128d X = _mm_set_pd(B.X, A.X);
		const __m128d Y = _mm_set_pd(B.Y, A.Y);
		const __m128d Z = _mm_set_pd(B.Z, A.Z);
		const __m128d SquareSum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(X, X), _mm_mul_pd(Y, Y)), _mm_mul_pd(Z, Z));
		const __m128d Scale = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(SquareSum));
		// A lane whose square sum is exactly one keeps its vector; one below the tolerance is zero; the rest are scaled.
		const __m128d IsUnit = _mm_cmpeq_pd(SquareSum, _mm_set1_pd(1.0));
		const __m128d Kept = _mm_or_pd(IsUnit, _mm_cmplt_pd(SquareSum, _mm_set1_pd(double(UE_SMALL_NUMBER))));
		alignas(16) double Unit[3][2];
		_mm_store_pd(Unit[0], _mm_or_pd(_mm_and_pd(IsUnit, X), _mm_andnot_pd(Kept, _mm_mul_pd(X, Scale))));
		_mm_store_pd(Unit[1], _mm_or_pd(_mm_and_pd(IsUnit, Y), _mm_andnot_pd(Kept, _mm_mul_pd(Y, Scale))));
		_mm_store_pd(Unit[2], _mm_or_pd(_mm_and_pd(IsUnit, Z), _mm_andnot_pd(Kept, _mm_mul_pd(Z, Scale))));
		OutA = FVector(Unit[0][0], Unit[1][0], Unit[2][0]);
		OutB = FVector(Unit[0][1], Unit[1][1], Unit[2][1]);
	}
	/** Sum += V * Weight, as FVector's operators do it. */
	FORCEINLINE void AddWeighted(FVector& Sum, const FVector& V, double Weight)
	{
		Sum.X += V.X * Weight;
		Sum.Y += V.Y * Weight;
		Sum.Z += V.Z * Weight;
	}
	/** V less its part along the unit Normal: as V - Normal * (Normal | V). */
	FORCEINLINE FVector Rejection(const FVector& V, const FVector& Normal)
	{
		const double Along = Dot(Normal, V);
		return FVector(V.X - Normal.X * Along, V.Y - Normal.Y * Along, V.Z - Normal.Z * Along);
	}
	/** A and B less their parts along the unit Normal, made unit: as (V - Normal * (Normal | V)).GetSafeNormal() of each. */
	FORCEINLINE void Orthonormals(const FVector& A, const FVector& B, const FVector& Normal, FVector& OutA, FVector& OutB)
	{
		SafeNormals(Rejection(A, Normal), Rejection(B, Normal), OutA, OutB);
	}
	FORCEINLINE bool IsNearlyZero(const FVector3f& V)
	{
		const float Tolerance = float(UE_KINDA_SMALL_NUMBER);
		return FMath::Abs(V.X) <= Tolerance && FMath::Abs(V.Y) <= Tolerance && FMath::Abs(V.Z) <= Tolerance;
	}

	struct FTriangleBasis
	{
		/** Unit normal, tangent and binormal; zero when the triangle is degenerate. */
		FVector Normal = FVector::ZeroVector;
		FVector Tangent = FVector::ZeroVector;
		FVector Binormal = FVector::ZeroVector;
		/** The angle at each corner, in radians, when asked for: beside the basis, the frames' pass reads both at once. */
		double CornerAngles[3] = {0.0, 0.0, 0.0};
	};

	/**
	 * The triangle's angle at each of its corners, in radians: what a corner adds to a smooth normal,
	 * made once a corner instead of once a visit of the corner's vertex. A side's direction serves the
	 * corners at both its ends, negated for one: a difference of floats negates exactly, so each angle
	 * is the one made from the corner's own two directions (but for the sign of a zero direction, whose
	 * dot product and so angle is the same).
	 */
	FORCEINLINE void ComputeCornerAngles(const FVector3f& P0, const FVector3f& P1, const FVector3f& P2, double* Angles)
	{
		FVector Side01, Side12;
		SafeNormals(Difference(P1, P0), Difference(P2, P1), Side01, Side12);
		const FVector Side20 = SafeNormal(Difference(P0, P2));
		// At each corner: the direction to the next corner against the one to the previous corner.
		Angles[0] = FMath::Acos(Dot(Side01, -Side20));
		Angles[1] = FMath::Acos(Dot(Side12, -Side01));
		Angles[2] = FMath::Acos(Dot(Side20, -Side12));
	}

	/** The triangles' corners and sides as the flat arrays they are, three to a triangle slot. */
	struct FTriangleCorners
	{
		explicit FTriangleCorners(const FMeshDescription& Mesh)
		{
			if (Mesh.Triangles().GetArraySize() == 0) { return; }
			Vertices = Mesh.GetTriangleVertices(FTriangleID(0)).GetData();
			Instances = Mesh.GetTriangleVertexInstances(FTriangleID(0)).GetData();
			Edges = Mesh.GetTriangleEdges(FTriangleID(0)).GetData();
		}

		const FVertexID* Vertices = nullptr;
		const FVertexInstanceID* Instances = nullptr;
		const FEdgeID* Edges = nullptr;
	};

	/** The unit normal of the triangle whose corners are at P0, P1 and P2, zero when it is degenerate. */
	FORCEINLINE FVector TriangleNormal(const FVector3f& P0, const FVector3f& P1, const FVector3f& P2, double Threshold)
	{
		// The engine's winding: a triangle faces the side from which its corners run clockwise.
		const FVector Normal = Cross(Difference(P2, P0), Difference(P1, P0));
		return SafeNormal(Normal, FMath::Max(Threshold, UE_DOUBLE_SMALL_NUMBER * UE_DOUBLE_SMALL_NUMBER));
	}

	FVector TriangleNormal(const FTriangleCorners& Corners, FTriangleID TriangleID, const FVector3f* Positions, double Threshold)
	{
		const FVertexID* Vertices = Corners.Vertices + TriangleID.GetValue() * 3;
		return TriangleNormal(Positions[Vertices[0].GetValue()], Positions[Vertices[1].GetValue()], Positions[Vertices[2].GetValue()], Threshold);
	}

	FTriangleBasis ComputeBasis(const FTriangleCorners& Corners, FTriangleID TriangleID, const FVector3f* Positions, const FVector2f* UVs, double Threshold)
	{
		FTriangleBasis Basis;
		const FVertexID* Vertices = Corners.Vertices + TriangleID.GetValue() * 3;
		const FVertexInstanceID* Instances = Corners.Instances + TriangleID.GetValue() * 3;
		const FVector3f& P0 = Positions[Vertices[0].GetValue()];
		const FVector3f& P1 = Positions[Vertices[1].GetValue()];
		const FVector3f& P2 = Positions[Vertices[2].GetValue()];
		Basis.Normal = TriangleNormal(P0, P1, P2, Threshold);
		if (Basis.Normal.IsZero()) { return Basis; }
		const FVector DPosition1 = Difference(P1, P0);
		const FVector DPosition2 = Difference(P2, P0);

		FVector2D DUV1 = FVector2D::ZeroVector;
		FVector2D DUV2 = FVector2D::ZeroVector;
		if (UVs)
		{
			const FVector2D UV0(UVs[Instances[0].GetValue()]);
			DUV1 = FVector2D(UVs[Instances[1].GetValue()]) - UV0;
			DUV2 = FVector2D(UVs[Instances[2].GetValue()]) - UV0;
		}
		const double SignedArea = DUV1.X * DUV2.Y - DUV1.Y * DUV2.X;
		if (FMath::Abs(SignedArea) > UE_DOUBLE_SMALL_NUMBER)
		{
			Basis.Tangent = (DPosition1 * DUV2.Y - DPosition2 * DUV1.Y) / SignedArea;
			Basis.Binormal = (DPosition2 * DUV1.X - DPosition1 * DUV2.X) / SignedArea;
			Orthonormals(Basis.Tangent, Basis.Binormal, Basis.Normal, Basis.Tangent, Basis.Binormal);
		}
		if (Basis.Tangent.IsZero() || Basis.Binormal.IsZero())
		{
			// No usable UVs: any frame around the normal.
			Basis.Normal.FindBestAxisVectors(Basis.Tangent, Basis.Binormal);
		}
		return Basis;
	}

	/** The description's triangle normal, tangent and binormal values, written as each triangle's basis is made. */
	struct FTriangleFrameValues
	{
		explicit FTriangleFrameValues(FMeshDescription& MeshDescription)
		{
			FStaticMeshAttributes Attributes(MeshDescription);
			Normals = Attributes.GetTriangleNormals().GetRawArray().GetData();
			Tangents = Attributes.GetTriangleTangents().GetRawArray().GetData();
			Binormals = Attributes.GetTriangleBinormals().GetRawArray().GetData();
		}

		void Store(int32 Index, const FTriangleBasis& Basis) const
		{
			Normals[Index] = FVector3f(Basis.Normal);
			Tangents[Index] = FVector3f(Basis.Tangent);
			Binormals[Index] = FVector3f(Basis.Binormal);
		}

		FVector3f* Normals = nullptr;
		FVector3f* Tangents = nullptr;
		FVector3f* Binormals = nullptr;
	};

	/**
	 * Every triangle slot's basis (zero for a free slot), with its corner angles when asked for; each
	 * used triangle's also stored in Out when given, in the same pass instead of a pass of its own.
	 */
	TArray<FTriangleBasis> ComputeAllBases(const FMeshDescription& Mesh, double Threshold, bool bCornerAngles, const FTriangleFrameValues* Out)
	{
		const FStaticMeshConstAttributes Attributes(Mesh);
		const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
		const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		TArray<FTriangleBasis> Bases;
		UE::MeshDescription::Private::ReserveOnLargePages(Bases, Mesh.Triangles().GetArraySize());
		if (!Positions.IsValid())
		{
			Bases.SetNum(Mesh.Triangles().GetArraySize());
			if (Out)
			{
				ParallelForElements(Mesh.Triangles(), [&](FTriangleID TriangleID) { Out->Store(TriangleID.GetValue(), Bases[TriangleID.GetValue()]); });
			}
			return Bases;
		}
		// Every slot is written once, by the pass: no zeroing pass over the whole array before it.
		Bases.SetNumUninitialized(Mesh.Triangles().GetArraySize());
		// The hot loop reads the value arrays directly: a mesh has millions of corners.
		const FVector3f* PositionValues = Positions.GetRawArray().GetData();
		const FVector2f* UVValues = UVs.IsValid() && UVs.GetNumChannels() > 0 ? UVs.GetRawArray(0).GetData() : nullptr;
		FTriangleBasis* BasisValues = Bases.GetData();
		const FTriangleCorners Corners(Mesh);
		const uint8* Used = Mesh.Triangles().GetUsedFlags().GetData();
		ParallelForRanges(Bases.Num(), ElementBatch, [&](int32 First, int32 End) {
			for (int32 Index = First; Index < End; ++Index)
			{
				if (!Used[Index])
				{
					BasisValues[Index] = FTriangleBasis();
					continue;
				}
				BasisValues[Index] = ComputeBasis(Corners, FTriangleID(Index), PositionValues, UVValues, Threshold);
				if (bCornerAngles)
				{
					const FVertexID* Vertices = Corners.Vertices + Index * 3;
					ComputeCornerAngles(PositionValues[Vertices[0].GetValue()], PositionValues[Vertices[1].GetValue()], PositionValues[Vertices[2].GetValue()], BasisValues[Index].CornerAngles);
				}
				if (Out) { Out->Store(Index, BasisValues[Index]); }
			}
		});
		return Bases;
	}

	FORCEINLINE int32 FindSmoothingRoot(int32* Parents, int32 Index)
	{
		while (Parents[Index] != Index) { Parents[Index] = Parents[Parents[Index]]; Index = Parents[Index]; }
		return Index;
	}

	/** The soft edges met so far around a vertex, each with the first of its triangles there. */
	struct FSoftEdges
	{
		FEdgeID* Edges;
		int32* Triangles;
		int32 Num;

		/** Joins the triangle's group to that of the edge's first triangle, or makes it the edge's first. */
		FORCEINLINE void Join(FEdgeID EdgeID, int32 Triangle, int32* Parents)
		{
			for (int32 Index = 0; Index < Num; ++Index)
			{
				if (Edges[Index] == EdgeID)
				{
					Parents[FindSmoothingRoot(Parents, Triangle)] = FindSmoothingRoot(Parents, Triangles[Index]);
					return;
				}
			}
			Edges[Num] = EdgeID;
			Triangles[Num++] = Triangle;
		}
	};

	template <typename ValueType>
	int32 IndexIn(const ValueType* Data, int32 Num, ValueType Value)
	{
		for (int32 Index = 0; Index < Num; ++Index)
		{
			if (Data[Index] == Value) { return Index; }
		}
		return INDEX_NONE;
	}

	/** A buffer that only grows: Get(Num) hands out room for Num values, what it held before left as it was. */
	template <typename ValueType>
	class TScratch
	{
	public:
		// Asked for a dozen times a vertex: the check is inlined, the growing (rare) is not.
		FORCEINLINE ValueType* Get(int32 Num)
		{
			if (Capacity < Num) { Grow(Num); }
			return Data;
		}

	private:
		FORCENOINLINE void Grow(int32 Num)
		{
			Values.SetNum(FMath::Max(Num, Values.Num() * 2));
			Data = Values.GetData();
			Capacity = Values.Num();
		}

		TArray<ValueType> Values;
		ValueType* Data = nullptr;
		int32 Capacity = 0;
	};

	/** Each triangle's angles at its corners, three to a triangle slot, for the frames made without the triangles' bases. */
	TArray<double> ComputeAllCornerAngles(const FMeshDescription& Mesh, const FTriangleCorners& Corners, const FVector3f* Positions)
	{
		TArray<double> Angles;
		UE::MeshDescription::Private::ReserveOnLargePages(Angles, Mesh.Triangles().GetArraySize() * 3);
		Angles.SetNumUninitialized(Mesh.Triangles().GetArraySize() * 3);
		double* Values = Angles.GetData();
		ParallelForElements(Mesh.Triangles(), [&](FTriangleID TriangleID) {
			const FVertexID* Vertices = Corners.Vertices + TriangleID.GetValue() * 3;
			ComputeCornerAngles(Positions[Vertices[0].GetValue()], Positions[Vertices[1].GetValue()], Positions[Vertices[2].GetValue()], Values + TriangleID.GetValue() * 3);
		});
		return Angles;
	}

	FORCEINLINE float BasisSign(const FVector& Tangent, const FVector& Binormal, const FVector& Normal)
	{
		return Dot(Tangent, Cross(Binormal, Normal)) < 0.0 ? -1.0f : 1.0f;
	}

	/**
	 * Who uses each vertex and instance, as the frames below read them: the description's own lists
	 * when it has them, else packed lists in the order the description would make its own, so that
	 * a copy whose lists were let go is smoothed the same without making them (they are several
	 * times the size of these).
	 */
	class FInstanceLinks
	{
	public:
		explicit FInstanceLinks(const FMeshDescription& InMesh) : Mesh(InMesh), bOwnLists(!InMesh.HasDerivedLinks())
		{
			if (!bOwnLists) { return; }
			const int32 NumVertices = Mesh.Vertices().GetArraySize();
			const int32 NumInstances = Mesh.VertexInstances().GetArraySize();
			VertexStarts.SetNumZeroed(NumVertices + 1);
			for (const FVertexInstanceID InstanceID : Mesh.VertexInstances().GetElementIDs()) { ++VertexStarts[Mesh.GetVertexInstanceVertex(InstanceID).GetValue() + 1]; }
			for (int32 Vertex = 0; Vertex < NumVertices; ++Vertex) { VertexStarts[Vertex + 1] += VertexStarts[Vertex]; }
			VertexInstances.SetNumUninitialized(VertexStarts[NumVertices]);
			TArray<int32> Fill(VertexStarts.GetData(), NumVertices);
			for (const FVertexInstanceID InstanceID : Mesh.VertexInstances().GetElementIDs())
			{
				VertexInstances[Fill[Mesh.GetVertexInstanceVertex(InstanceID).GetValue()]++] = InstanceID;
			}
			// A triangle counts once for an instance at two of its corners, as in the description's lists.
			auto ForEachDistinctCorner = [this](FTriangleID TriangleID, auto&& Visit)
			{
				const FVertexInstanceID* Corners = Mesh.GetTriangleVertexInstances(TriangleID).GetData();
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					if ((Corner > 0 && Corners[Corner] == Corners[0]) || (Corner > 1 && Corners[Corner] == Corners[1])) { continue; }
					Visit(Corners[Corner].GetValue());
				}
			};
			InstanceStarts.SetNumZeroed(NumInstances + 1);
			for (const FTriangleID TriangleID : Mesh.Triangles().GetElementIDs()) { ForEachDistinctCorner(TriangleID, [this](int32 Instance) { ++InstanceStarts[Instance + 1]; }); }
			for (int32 Instance = 0; Instance < NumInstances; ++Instance) { InstanceStarts[Instance + 1] += InstanceStarts[Instance]; }
			InstanceTriangles.SetNumUninitialized(InstanceStarts[NumInstances]);
			Fill = TArray<int32>(InstanceStarts.GetData(), NumInstances);
			for (const FTriangleID TriangleID : Mesh.Triangles().GetElementIDs())
			{
				ForEachDistinctCorner(TriangleID, [this, &Fill, TriangleID](int32 Instance) { InstanceTriangles[Fill[Instance]++] = TriangleID; });
			}
		}

		TArrayView<const FVertexInstanceID> InstancesOf(FVertexID VertexID) const
		{
			if (!bOwnLists) { return Mesh.GetVertexVertexInstanceIDs(VertexID); }
			const int32 Start = VertexStarts[VertexID.GetValue()];
			return TArrayView<const FVertexInstanceID>(VertexInstances.GetData() + Start, VertexStarts[VertexID.GetValue() + 1] - Start);
		}

		TArrayView<const FTriangleID> TrianglesOf(FVertexInstanceID InstanceID) const
		{
			if (!bOwnLists) { return Mesh.GetVertexInstanceConnectedTriangleIDs(InstanceID); }
			const int32 Start = InstanceStarts[InstanceID.GetValue()];
			return TArrayView<const FTriangleID>(InstanceTriangles.GetData() + Start, InstanceStarts[InstanceID.GetValue() + 1] - Start);
		}

	private:
		const FMeshDescription& Mesh;
		const bool bOwnLists;
		TArray<int32> VertexStarts;
		TArray<FVertexInstanceID> VertexInstances;
		TArray<int32> InstanceStarts;
		TArray<FTriangleID> InstanceTriangles;
	};

	/** One vertex instance's smoothed frame, and which parts of it the options have it replace. */
	struct FInstanceFrame
	{
		bool bNormal = false;
		bool bTangent = false;
		FVector3f Normal = FVector3f::ZeroVector;
		FVector3f Tangent = FVector3f::ZeroVector;
		float BinormalSign = 1.0f;
	};

	/**
	 * The frames of the vertex instances the options select, from a description that is not changed
	 * (an attribute it lacks reads as zero), each handed to Store(InstanceID, Frame). With the
	 * triangles' bases, tangents too; without, normals only, from the triangles' normals.
	 */
	template <typename FStore>
	void ComputeInstanceFrames(const FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions, const TArray<FTriangleBasis>* Bases, FStore&& Store)
	{
		const FStaticMeshConstAttributes Attributes(MeshDescription);
		const TVertexInstanceAttributesConstRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		const TVertexInstanceAttributesConstRef<FVector3f> Tangents = Attributes.GetVertexInstanceTangents();
		const TEdgeAttributesConstRef<bool> Hardnesses = Attributes.GetEdgeHardnesses();
		const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
		if (!Positions.IsValid()) { return; }
		const bool bForceNormals = EnumHasAnyFlags(ComputeNTBsOptions, EComputeNTBsFlags::Normals);
		const bool bForceTangents = EnumHasAnyFlags(ComputeNTBsOptions, EComputeNTBsFlags::Tangents);
		const bool bWeighted = EnumHasAnyFlags(ComputeNTBsOptions, EComputeNTBsFlags::WeightedNTBs);
		const bool bIgnoreDegenerate = EnumHasAnyFlags(ComputeNTBsOptions, EComputeNTBsFlags::IgnoreDegenerateTriangles);
		const bool bWithTangents = Bases != nullptr;
		// The hot loops read the value arrays directly: a mesh has millions of corners.
		const FVector3f* PositionValues = Positions.GetRawArray().GetData();
		const FVector3f* NormalValues = Normals.IsValid() ? Normals.GetRawArray().GetData() : nullptr;
		const FVector3f* TangentValues = Tangents.IsValid() ? Tangents.GetRawArray().GetData() : nullptr;
		const FTriangleBasis* BasisValues = Bases ? Bases->GetData() : nullptr;
		// The triangles' corners and sides are read as the flat arrays they are, three per triangle slot.
		const FTriangleCorners Corners(MeshDescription);
		// Without tangents only the triangles' normals are kept: a third of the memory.
		TArray<FVector> FaceNormals;
		if (!bWithTangents)
		{
			FaceNormals.SetNumZeroed(MeshDescription.Triangles().GetArraySize());
			FVector* Values = FaceNormals.GetData();
			ParallelForElements(MeshDescription.Triangles(), [&](FTriangleID TriangleID) {
				Values[TriangleID.GetValue()] = TriangleNormal(Corners, TriangleID, PositionValues, 0.0);
			});
		}
		const FVector* FaceNormalValues = FaceNormals.GetData();
		auto FaceNormalOf = [&](FTriangleID TriangleID) -> const FVector& {
			return bWithTangents ? BasisValues[TriangleID.GetValue()].Normal : FaceNormalValues[TriangleID.GetValue()];
		};
		// The corner angles come with the bases; without them, they are made here.
		const TArray<double> CornerAngles = bWeighted && !bWithTangents ? ComputeAllCornerAngles(MeshDescription, Corners, PositionValues) : TArray<double>();
		const double* CornerAngleValues = CornerAngles.GetData();
		auto CornerAngleOf = [&](int32 TriangleIndex, int32 Corner) {
			return bWithTangents ? BasisValues[TriangleIndex].CornerAngles[Corner] : CornerAngleValues[TriangleIndex * 3 + Corner];
		};

		// Most meshes have no hard edge: then no edge's hardness is read vertex by vertex.
		std::atomic<bool> bHardEdgeFound{false};
		if (Hardnesses.IsValid())
		{
			ParallelForElements(MeshDescription.Edges(), [&](FEdgeID EdgeID) {
				if (Hardnesses[EdgeID]) { bHardEdgeFound.store(true, std::memory_order_relaxed); }
			});
		}
		const bool bAnyHardEdge = bHardEdgeFound.load();

		// What each instance is to have made, read in one pass in the instances' order instead of vertex by
		// vertex: every instance when normals are forced (and so tangents too).
		constexpr uint8 MakeNormal = 1;
		constexpr uint8 MakeTangent = 2;
		TArray<uint8> Makes;
		if (!bForceNormals)
		{
			Makes.SetNumUninitialized(MeshDescription.VertexInstances().GetArraySize());
			uint8* Values = Makes.GetData();
			ParallelForElements(MeshDescription.VertexInstances(), [&](FVertexInstanceID InstanceID) {
				const bool bNormal = !NormalValues || IsNearlyZero(NormalValues[InstanceID.GetValue()]);
				const bool bTangent = bForceTangents || !TangentValues || IsNearlyZero(TangentValues[InstanceID.GetValue()]) || bNormal;
				Values[InstanceID.GetValue()] = (bNormal ? MakeNormal : 0) | (bTangent ? MakeTangent : 0);
			});
		}
		const uint8* MakeValues = Makes.GetData();

		// A vertex's frames read only its own triangles and write only its own instances: vertices are
		// spread over threads, each range with buffers reused from vertex to vertex.
		const FInstanceLinks Links(MeshDescription);
		const TArrayView<const uint8> UsedVertexView = MeshDescription.Vertices().GetUsedFlags();
		const uint8* UsedVertices = UsedVertexView.GetData();
		ParallelForRanges(UsedVertexView.Num(), ElementBatch, [&](int32 FirstVertex, int32 EndVertex) {
			// Buffers that only grow, written through their pointers: a range has thousands of vertices
			// and each one's lists are a few entries long.
			TScratch<TArrayView<const FTriangleID>> InstanceTriangleLists;
			TScratch<FTriangleID> Triangles;
			TScratch<int32> TriangleCorners;
			TScratch<int32> PairTriangles;
			TScratch<FEdgeID> SoftEdgeIDs;
			TScratch<int32> SoftEdgeTriangles;
			TScratch<int32> Parents;
			TScratch<int32> TriangleRoots;
			TScratch<double> Weights;
			TScratch<int32> Roots;
			TScratch<FVector> RootSums;
			// What a group's sums give an instance whose normal is made from them: the same for every such instance.
			TScratch<FInstanceFrame> GroupFrames;
			TScratch<uint8> GroupFrameMade;
			for (int32 VertexIndex = FirstVertex; VertexIndex < EndVertex; ++VertexIndex)
			{
				if (!UsedVertices[VertexIndex]) { continue; }
				const FVertexID VertexID(VertexIndex);
				const TArrayView<const FVertexInstanceID> VertexInstances = Links.InstancesOf(VertexID);
				const FVertexInstanceID* InstanceValues = VertexInstances.GetData();
				const int32 NumInstances = VertexInstances.Num();
				// Each instance's triangles are looked up once; every later step reads them from here.
				TArrayView<const FTriangleID>* InstanceTriangles = InstanceTriangleLists.Get(NumInstances);
				int32 MostTriangles = 0;
				for (int32 Instance = 0; Instance < NumInstances; ++Instance)
				{
					InstanceTriangles[Instance] = Links.TrianglesOf(InstanceValues[Instance]);
					MostTriangles += InstanceTriangles[Instance].Num();
				}
				// The triangles around the vertex, in the order of its instances and theirs; and for each
				// instance's triangle in turn, where it is in that list.
				FTriangleID* TriangleValues = Triangles.Get(MostTriangles);
				int32* PairValues = PairTriangles.Get(MostTriangles);
				int32 NumTriangles = 0;
				int32 NumPairs = 0;
				for (int32 Instance = 0; Instance < NumInstances; ++Instance)
				{
					for (const FTriangleID TriangleID : InstanceTriangles[Instance])
					{
						int32 Index = IndexIn(TriangleValues, NumTriangles, TriangleID);
						if (Index == INDEX_NONE)
						{
							Index = NumTriangles;
							TriangleValues[NumTriangles++] = TriangleID;
						}
						PairValues[NumPairs++] = Index;
					}
				}
				// Each triangle's first corner at the vertex: where its angle is read, and which of its sides are the vertex's.
				int32* CornerValues = TriangleCorners.Get(NumTriangles);
				for (int32 Index = 0; Index < NumTriangles; ++Index)
				{
					const FVertexID* TriangleVertices = Corners.Vertices + TriangleValues[Index].GetValue() * 3;
					CornerValues[Index] = TriangleVertices[0] == VertexID ? 0 : TriangleVertices[1] == VertexID ? 1 : TriangleVertices[2] == VertexID ? 2 : INDEX_NONE;
				}
				// Smoothing groups around the vertex: triangles joined across a soft edge at this vertex.
				int32* ParentValues = Parents.Get(NumTriangles);
				for (int32 Index = 0; Index < NumTriangles; ++Index) { ParentValues[Index] = Index; }
				// Each soft edge at the vertex joins the triangles around it that have it; the groups do not
				// depend on the order edges are met, so they are found from the triangles' own edges.
				FSoftEdges Seen{SoftEdgeIDs.Get(NumTriangles * 3), SoftEdgeTriangles.Get(NumTriangles * 3), 0};
				for (int32 Index = 0; Index < NumTriangles; ++Index)
				{
					// A triangle's edge at corner k joins its corners k and k + 1: whether it is at the vertex is
					// read from the triangle's own corners, not from the edge's far-off slot.
					const FEdgeID* TriangleEdges = Corners.Edges + TriangleValues[Index].GetValue() * 3;
					const FVertexID* TriangleVertices = Corners.Vertices + TriangleValues[Index].GetValue() * 3;
					const int32 At = CornerValues[Index];
					const int32 Before = At == 0 ? 2 : At - 1;
					if (!bAnyHardEdge && At != INDEX_NONE && TriangleVertices[At == 2 ? 0 : At + 1] != VertexID && TriangleVertices[Before] != VertexID)
					{
						// The vertex at one corner only, every edge soft: its two sides there are the edges at that corner and the one before.
						Seen.Join(TriangleEdges[At], Index, ParentValues);
						Seen.Join(TriangleEdges[Before], Index, ParentValues);
						continue;
					}
					for (int32 Corner = 0; Corner < 3; ++Corner)
					{
						const FEdgeID EdgeID = TriangleEdges[Corner];
						if (TriangleVertices[Corner] != VertexID && TriangleVertices[Corner == 2 ? 0 : Corner + 1] != VertexID) { continue; }
						if (bAnyHardEdge && Hardnesses[EdgeID]) { continue; }
						Seen.Join(EdgeID, Index, ParentValues);
					}
				}
				int32* RootOf = TriangleRoots.Get(NumTriangles);
				bool bOneGroup = true;
				for (int32 Index = 0; Index < NumTriangles; ++Index)
				{
					RootOf[Index] = FindSmoothingRoot(ParentValues, Index);
					bOneGroup = bOneGroup && RootOf[Index] == RootOf[0];
				}

				// Each group's weighted sums, made once for all the vertex's instances when one needs them. The
				// triangles are added in the same order whichever instance asks, so an instance in one group
				// takes exactly the sums it would add up itself.
				bool bSumsMade = false;
				double* WeightValues = nullptr;
				FVector* Sums = nullptr;
				FInstanceFrame* GroupFrameValues = nullptr;
				uint8* GroupFrameMadeValues = nullptr;
				auto MakeSums = [&]() {
					WeightValues = Weights.Get(NumTriangles);
					Sums = RootSums.Get(NumTriangles * 3);
					for (int32 Index = 0; Index < NumTriangles * 3; ++Index) { Sums[Index] = FVector::ZeroVector; }
					for (int32 Index = 0; Index < NumTriangles; ++Index)
					{
						// Weighted by the corner angle, a smooth normal does not depend on how polygons were split.
						const int32 TriangleIndex = TriangleValues[Index].GetValue();
						WeightValues[Index] = !bWeighted ? 1.0 : CornerValues[Index] == INDEX_NONE ? 0.0 : CornerAngleOf(TriangleIndex, CornerValues[Index]);
						const FVector& FaceNormal = FaceNormalOf(TriangleValues[Index]);
						if (bIgnoreDegenerate && FaceNormal.IsZero()) { continue; }
						const double Weight = WeightValues[Index];
						FVector* Sum = Sums + RootOf[Index] * 3;
						AddWeighted(Sum[0], FaceNormal, Weight);
						if (bWithTangents)
						{
							AddWeighted(Sum[1], BasisValues[TriangleIndex].Tangent, Weight);
							AddWeighted(Sum[2], BasisValues[TriangleIndex].Binormal, Weight);
						}
					}
					GroupFrameMadeValues = GroupFrameMade.Get(NumTriangles);
					for (int32 Index = 0; Index < NumTriangles; ++Index) { GroupFrameMadeValues[Index] = 0; }
					GroupFrameValues = GroupFrames.Get(NumTriangles);
					bSumsMade = true;
				};
				const int32* InstancePairs = PairValues;
				for (int32 Instance = 0; Instance < NumInstances; ++Instance)
				{
					const FVertexInstanceID InstanceID = InstanceValues[Instance];
					const int32 NumInstanceTriangles = InstanceTriangles[Instance].Num();
					const int32* Pairs = InstancePairs;
					InstancePairs += NumInstanceTriangles;
					const uint8 Make = MakeValues ? MakeValues[InstanceID.GetValue()] : MakeNormal | MakeTangent;
					FInstanceFrame Frame;
					Frame.bNormal = (Make & MakeNormal) != 0;
					Frame.bTangent = (Make & MakeTangent) != 0;
					if (!Frame.bNormal && (!Frame.bTangent || !bWithTangents)) { continue; }
					// The groups of the instance's triangles, in the order first met; with one group around the
					// vertex, that group whenever the instance has a triangle.
					int32* RootValues = Roots.Get(FMath::Max(NumInstanceTriangles, 1));
					int32 NumRoots = 0;
					if (bOneGroup)
					{
						if (NumInstanceTriangles > 0) { RootValues[NumRoots++] = RootOf[0]; }
					}
					else
					{
						for (int32 Pair = 0; Pair < NumInstanceTriangles; ++Pair)
						{
							const int32 Root = RootOf[Pairs[Pair]];
							if (IndexIn(RootValues, NumRoots, Root) == INDEX_NONE) { RootValues[NumRoots++] = Root; }
						}
					}
					if (NumRoots > 0 && !bSumsMade) { MakeSums(); }
					// A new normal from one group's sums depends on nothing else: its frame is made once.
					const int32 OnlyGroup = Frame.bNormal && NumRoots == 1 ? RootValues[0] : INDEX_NONE;
					if (OnlyGroup != INDEX_NONE && GroupFrameMadeValues[OnlyGroup])
					{
						Store(InstanceID, GroupFrameValues[OnlyGroup]);
						continue;
					}
					FVector SumNormal = FVector::ZeroVector;
					FVector SumTangent = FVector::ZeroVector;
					FVector SumBinormal = FVector::ZeroVector;
					if (NumRoots == 1)
					{
						const FVector* Sum = Sums + RootValues[0] * 3;
						SumNormal = Sum[0];
						SumTangent = Sum[1];
						SumBinormal = Sum[2];
					}
					else if (NumRoots > 1)
					{
						// An instance across several groups adds their triangles up in the vertex's order.
						for (int32 Index = 0; Index < NumTriangles; ++Index)
						{
							if (IndexIn(RootValues, NumRoots, RootOf[Index]) == INDEX_NONE) { continue; }
							const FVector& FaceNormal = FaceNormalOf(TriangleValues[Index]);
							if (bIgnoreDegenerate && FaceNormal.IsZero()) { continue; }
							const double Weight = WeightValues[Index];
							AddWeighted(SumNormal, FaceNormal, Weight);
							if (bWithTangents)
							{
								AddWeighted(SumTangent, BasisValues[TriangleValues[Index].GetValue()].Tangent, Weight);
								AddWeighted(SumBinormal, BasisValues[TriangleValues[Index].GetValue()].Binormal, Weight);
							}
						}
					}
					FVector Normal = SafeNormal(Frame.bNormal ? SumNormal : FVector(NormalValues[InstanceID.GetValue()]));
					if (Frame.bNormal) { Frame.Normal = FVector3f(Normal); }
					if (Frame.bTangent && bWithTangents)
					{
						FVector Tangent, Binormal;
						Orthonormals(SumTangent, SumBinormal, Normal, Tangent, Binormal);
						if (Tangent.IsZero() && !Normal.IsZero()) { Normal.FindBestAxisVectors(Tangent, Binormal); }
						Frame.Tangent = FVector3f(Tangent);
						Frame.BinormalSign = BasisSign(Tangent, Binormal.IsZero() ? Cross(Normal, Tangent) : Binormal, Normal);
					}
					if (OnlyGroup != INDEX_NONE)
					{
						GroupFrameValues[OnlyGroup] = Frame;
						GroupFrameMadeValues[OnlyGroup] = 1;
					}
					Store(InstanceID, Frame);
				}
			}
		}, EParallelForFlags::None);
	}

	/** Writes the frames into the description's own instance attributes. */
	void StoreInstanceFrames(FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions, const TArray<FTriangleBasis>& Bases)
	{
		FStaticMeshAttributes Attributes(MeshDescription);
		FVector3f* Normals = Attributes.GetVertexInstanceNormals().GetRawArray().GetData();
		FVector3f* Tangents = Attributes.GetVertexInstanceTangents().GetRawArray().GetData();
		float* BinormalSigns = Attributes.GetVertexInstanceBinormalSigns().GetRawArray().GetData();
		// Each instance's frame reads only that instance's own values, so storing as they come is safe,
		// from any of the threads: each instance is stored once.
		ComputeInstanceFrames(MeshDescription, ComputeNTBsOptions, &Bases, [&](FVertexInstanceID InstanceID, const FInstanceFrame& Frame) {
			if (Frame.bNormal) { Normals[InstanceID.GetValue()] = Frame.Normal; }
			if (Frame.bTangent)
			{
				Tangents[InstanceID.GetValue()] = Frame.Tangent;
				BinormalSigns[InstanceID.GetValue()] = Frame.BinormalSign;
			}
		});
	}
}

void FStaticMeshOperations::ComputeTriangleTangentsAndNormals(FMeshDescription& MeshDescription, float ComparisonThreshold, const TCHAR* DebugName)
{
	FStaticMeshAttributes(MeshDescription).RegisterTriangleNormalAndTangentAttributes();
	const FTriangleFrameValues Out(MeshDescription);
	ComputeAllBases(MeshDescription, ComparisonThreshold, false, &Out);
}

void FStaticMeshOperations::ComputeTangentsAndNormals(FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions)
{
	FStaticMeshAttributes(MeshDescription).Register(true);
	StoreInstanceFrames(MeshDescription, ComputeNTBsOptions, ComputeAllBases(MeshDescription, 0.0, EnumHasAnyFlags(ComputeNTBsOptions, EComputeNTBsFlags::WeightedNTBs), nullptr));
}

void FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions)
{
	// The attributes are registered in the order the two steps register them; the bases do not depend on it.
	FStaticMeshAttributes Attributes(MeshDescription);
	Attributes.RegisterTriangleNormalAndTangentAttributes();
	Attributes.Register(true);
	const FTriangleFrameValues Out(MeshDescription);
	const TArray<FTriangleBasis> Bases = ComputeAllBases(MeshDescription, 0.0, EnumHasAnyFlags(ComputeNTBsOptions, EComputeNTBsFlags::WeightedNTBs), &Out);
	StoreInstanceFrames(MeshDescription, ComputeNTBsOptions, Bases);
}

TArray<FVector3f> FStaticMeshOperations::ComputeVertexInstanceNormals(const FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions)
{
	const TVertexInstanceAttributesConstRef<FVector3f> Normals = FStaticMeshConstAttributes(MeshDescription).GetVertexInstanceNormals();
	TArray<FVector3f> Out;
	Out.Init(FVector3f::ZeroVector, MeshDescription.VertexInstances().GetArraySize());
	if (Normals.IsValid())
	{
		for (const FVertexInstanceID InstanceID : MeshDescription.VertexInstances().GetElementIDs()) { Out[InstanceID.GetValue()] = Normals[InstanceID]; }
	}
	ComputeInstanceFrames(MeshDescription, ComputeNTBsOptions, nullptr, [&Out](FVertexInstanceID InstanceID, const FInstanceFrame& Frame) {
		if (Frame.bNormal) { Out[InstanceID.GetValue()] = Frame.Normal; }
	});
	return Out;
}

void FStaticMeshOperations::RecomputeNormalsAndTangentsIfNeeded(FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions)
{
	if (EnumHasAnyFlags(ComputeNTBsOptions, EComputeNTBsFlags::Normals | EComputeNTBsFlags::Tangents) || HasInvalidVertexInstanceNormalsOrTangents(MeshDescription))
	{
		ComputeTangentsAndNormals(MeshDescription, ComputeNTBsOptions);
	}
}

void FStaticMeshOperations::DetermineEdgeHardnessesFromVertexInstanceNormals(FMeshDescription& MeshDescription, float Tolerance)
{
	FStaticMeshAttributes Attributes(MeshDescription);
	Attributes.Register(true);
	const TVertexInstanceAttributesRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
	const TEdgeAttributesRef<bool> Hardnesses = Attributes.GetEdgeHardnesses();
	for (const FEdgeID EdgeID : MeshDescription.Edges().GetElementIDs())
	{
		const TArrayView<const FTriangleID> EdgeTriangles = MeshDescription.GetEdgeConnectedTriangleIDs(EdgeID);
		bool bHard = false;
		for (int32 Corner = 0; Corner < 2 && !bHard; ++Corner)
		{
			const FVertexID VertexID = MeshDescription.GetEdgeVertex(EdgeID, Corner);
			FVector3f FirstNormal = FVector3f::ZeroVector;
			bool bHasFirst = false;
			for (const FTriangleID TriangleID : EdgeTriangles)
			{
				for (const FVertexInstanceID InstanceID : MeshDescription.GetTriangleVertexInstances(TriangleID))
				{
					if (MeshDescription.GetVertexInstanceVertex(InstanceID) != VertexID) { continue; }
					if (!bHasFirst) { FirstNormal = Normals[InstanceID]; bHasFirst = true; }
					else if (!FirstNormal.Equals(Normals[InstanceID], Tolerance)) { bHard = true; }
				}
			}
		}
		Hardnesses[EdgeID] = bHard;
	}
}
