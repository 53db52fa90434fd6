#include "StaticMeshOperations.h"

#include "MeshAttributes.h"
#include "StaticMeshAttributes.h"

namespace
{
	struct FTriangleBasis
	{
		/** Unit normal, tangent and binormal; zero when the triangle is degenerate. */
		FVector Normal = FVector::ZeroVector;
		FVector Tangent = FVector::ZeroVector;
		FVector Binormal = FVector::ZeroVector;
	};

	/** The triangle's unit normal, zero when it is degenerate. */
	FVector TriangleNormal(const FMeshDescription& Mesh, FTriangleID TriangleID, const TVertexAttributesConstRef<FVector3f>& Positions, double Threshold)
	{
		const TArrayView<const FVertexID> Vertices = Mesh.GetTriangleVertices(TriangleID);
		const FVector P0(Positions[Vertices[0]]);
		// The engine's winding: a triangle faces the side from which its corners run clockwise.
		const FVector Cross = (FVector(Positions[Vertices[2]]) - P0) ^ (FVector(Positions[Vertices[1]]) - P0);
		return Cross.GetSafeNormal(FMath::Max(Threshold, UE_DOUBLE_SMALL_NUMBER * UE_DOUBLE_SMALL_NUMBER));
	}

	FTriangleBasis ComputeBasis(const FMeshDescription& Mesh, FTriangleID TriangleID, const TVertexAttributesConstRef<FVector3f>& Positions, const TVertexInstanceAttributesConstRef<FVector2f>& UVs, double Threshold)
	{
		FTriangleBasis Basis;
		const TArrayView<const FVertexID> Vertices = Mesh.GetTriangleVertices(TriangleID);
		const TArrayView<const FVertexInstanceID> Instances = Mesh.GetTriangleVertexInstances(TriangleID);
		const FVector P0(Positions[Vertices[0]]);
		const FVector DPosition1 = FVector(Positions[Vertices[1]]) - P0;
		const FVector DPosition2 = FVector(Positions[Vertices[2]]) - P0;
		Basis.Normal = TriangleNormal(Mesh, TriangleID, Positions, Threshold);
		if (Basis.Normal.IsZero()) { return Basis; }

		FVector2D DUV1 = FVector2D::ZeroVector;
		FVector2D DUV2 = FVector2D::ZeroVector;
		if (UVs.IsValid() && UVs.GetNumChannels() > 0)
		{
			const FVector2D UV0(UVs.Get(Instances[0], 0));
			DUV1 = FVector2D(UVs.Get(Instances[1], 0)) - UV0;
			DUV2 = FVector2D(UVs.Get(Instances[2], 0)) - UV0;
		}
		const double SignedArea = DUV1.X * DUV2.Y - DUV1.Y * DUV2.X;
		if (FMath::Abs(SignedArea) > UE_DOUBLE_SMALL_NUMBER)
		{
			Basis.Tangent = (DPosition1 * DUV2.Y - DPosition2 * DUV1.Y) / SignedArea;
			Basis.Binormal = (DPosition2 * DUV1.X - DPosition1 * DUV2.X) / SignedArea;
			Basis.Tangent = (Basis.Tangent - Basis.Normal * (Basis.Normal | Basis.Tangent)).GetSafeNormal();
			Basis.Binormal = (Basis.Binormal - Basis.Normal * (Basis.Normal | Basis.Binormal)).GetSafeNormal();
		}
		if (Basis.Tangent.IsZero() || Basis.Binormal.IsZero())
		{
			// No usable UVs: any frame around the normal.
			Basis.Normal.FindBestAxisVectors(Basis.Tangent, Basis.Binormal);
		}
		return Basis;
	}

	TArray<FTriangleBasis> ComputeAllBases(const FMeshDescription& Mesh, double Threshold)
	{
		const FStaticMeshConstAttributes Attributes(Mesh);
		const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
		const TVertexInstanceAttributesConstRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		TArray<FTriangleBasis> Bases;
		Bases.SetNum(Mesh.Triangles().GetArraySize());
		if (!Positions.IsValid()) { return Bases; }
		for (const FTriangleID TriangleID : Mesh.Triangles().GetElementIDs()) { Bases[TriangleID.GetValue()] = ComputeBasis(Mesh, TriangleID, Positions, UVs, Threshold); }
		return Bases;
	}

	int32 FindSmoothingRoot(TArray<int32>& Parents, int32 Index)
	{
		while (Parents[Index] != Index) { Parents[Index] = Parents[Parents[Index]]; Index = Parents[Index]; }
		return Index;
	}

	/** The triangle's angle at the vertex, in radians: what a corner adds to a smooth normal. */
	double CornerAngle(const FMeshDescription& Mesh, FTriangleID TriangleID, FVertexID VertexID, const TVertexAttributesConstRef<FVector3f>& Positions)
	{
		const TArrayView<const FVertexID> Vertices = Mesh.GetTriangleVertices(TriangleID);
		const int32 Corner = Vertices.Find(VertexID);
		if (Corner == INDEX_NONE) { return 0.0; }
		const FVector At(Positions[Vertices[Corner]]);
		const FVector ToNext = (FVector(Positions[Vertices[(Corner + 1) % 3]]) - At).GetSafeNormal();
		const FVector ToPrev = (FVector(Positions[Vertices[(Corner + 2) % 3]]) - At).GetSafeNormal();
		return FMath::Acos(ToNext | ToPrev);
	}

	float BasisSign(const FVector& Tangent, const FVector& Binormal, const FVector& Normal)
	{
		return (Tangent | (Binormal ^ Normal)) < 0.0 ? -1.0f : 1.0f;
	}
}

void FStaticMeshOperations::ComputeTriangleTangentsAndNormals(FMeshDescription& MeshDescription, float ComparisonThreshold, const TCHAR* DebugName)
{
	FStaticMeshAttributes Attributes(MeshDescription);
	Attributes.RegisterTriangleNormalAndTangentAttributes();
	const TArray<FTriangleBasis> Bases = ComputeAllBases(MeshDescription, ComparisonThreshold);
	const TTriangleAttributesRef<FVector3f> Normals = Attributes.GetTriangleNormals();
	const TTriangleAttributesRef<FVector3f> Tangents = Attributes.GetTriangleTangents();
	const TTriangleAttributesRef<FVector3f> Binormals = Attributes.GetTriangleBinormals();
	for (const FTriangleID TriangleID : MeshDescription.Triangles().GetElementIDs())
	{
		const FTriangleBasis& Basis = Bases[TriangleID.GetValue()];
		Normals[TriangleID] = FVector3f(Basis.Normal);
		Tangents[TriangleID] = FVector3f(Basis.Tangent);
		Binormals[TriangleID] = FVector3f(Basis.Binormal);
	}
}

namespace
{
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
	 * (an attribute it lacks reads as its registered default), each handed to Store(InstanceID, Frame).
	 */
	template <typename FStore>
	void ComputeInstanceFrames(const FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions, bool bWithTangents, FStore&& Store)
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
		// Without tangents only the triangles' normals are kept: a third of the memory.
		TArray<FTriangleBasis> Bases;
		TArray<FVector> FaceNormals;
		if (bWithTangents) { Bases = ComputeAllBases(MeshDescription, 0.0); }
		else
		{
			FaceNormals.SetNumZeroed(MeshDescription.Triangles().GetArraySize());
			for (const FTriangleID TriangleID : MeshDescription.Triangles().GetElementIDs()) { FaceNormals[TriangleID.GetValue()] = TriangleNormal(MeshDescription, TriangleID, Positions, 0.0); }
		}

		TArray<FTriangleID> Triangles;
		TArray<int32> Parents;
		TArray<double> Weights;
		TArray<int32> Roots;
		for (const FVertexID VertexID : MeshDescription.Vertices().GetElementIDs())
		{
			// Each triangle's corner angle at the vertex, made once for all the vertex's instances.
			Weights.Reset();
			// Smoothing groups around the vertex: triangles joined across a soft edge at this vertex.
			Triangles = MeshDescription.GetVertexConnectedTriangles(VertexID);
			Parents.SetNum(Triangles.Num());
			for (int32 Index = 0; Index < Parents.Num(); ++Index) { Parents[Index] = Index; }
			for (const FEdgeID EdgeID : MeshDescription.GetVertexConnectedEdgeIDs(VertexID))
			{
				if (Hardnesses.IsValid() && Hardnesses[EdgeID]) { continue; }
				int32 First = INDEX_NONE;
				for (const FTriangleID TriangleID : MeshDescription.GetEdgeConnectedTriangleIDs(EdgeID))
				{
					const int32 Index = Triangles.Find(TriangleID);
					if (Index == INDEX_NONE) { continue; }
					if (First == INDEX_NONE) { First = Index; continue; }
					Parents[FindSmoothingRoot(Parents, Index)] = FindSmoothingRoot(Parents, First);
				}
			}
			for (const FVertexInstanceID InstanceID : MeshDescription.GetVertexVertexInstanceIDs(VertexID))
			{
				const FVector3f OldNormal = Normals.IsValid() ? Normals[InstanceID] : FVector3f::ZeroVector;
				const FVector3f OldTangent = Tangents.IsValid() ? Tangents[InstanceID] : FVector3f::ZeroVector;
				FInstanceFrame Frame;
				Frame.bNormal = bForceNormals || OldNormal.IsNearlyZero();
				Frame.bTangent = bForceTangents || OldTangent.IsNearlyZero() || Frame.bNormal;
				if (!Frame.bNormal && (!Frame.bTangent || !bWithTangents)) { continue; }
				Roots.Reset();
				for (const FTriangleID TriangleID : MeshDescription.GetVertexInstanceConnectedTriangleIDs(InstanceID))
				{
					const int32 Index = Triangles.Find(TriangleID);
					if (Index != INDEX_NONE) { Roots.AddUnique(FindSmoothingRoot(Parents, Index)); }
				}
				FVector SumNormal = FVector::ZeroVector;
				FVector SumTangent = FVector::ZeroVector;
				FVector SumBinormal = FVector::ZeroVector;
				for (int32 Index = 0; Index < Triangles.Num(); ++Index)
				{
					if (!Roots.Contains(FindSmoothingRoot(Parents, Index))) { continue; }
					const FVector& FaceNormal = bWithTangents ? Bases[Triangles[Index].GetValue()].Normal : FaceNormals[Triangles[Index].GetValue()];
					if (bIgnoreDegenerate && FaceNormal.IsZero()) { continue; }
					// Weighted by the corner angle, a smooth normal does not depend on how polygons were split.
					if (bWeighted && Weights.IsEmpty())
					{
						Weights.SetNum(Triangles.Num());
						for (int32 Corner = 0; Corner < Triangles.Num(); ++Corner) { Weights[Corner] = CornerAngle(MeshDescription, Triangles[Corner], VertexID, Positions); }
					}
					const double Weight = bWeighted ? Weights[Index] : 1.0;
					SumNormal += FaceNormal * Weight;
					if (bWithTangents)
					{
						SumTangent += Bases[Triangles[Index].GetValue()].Tangent * Weight;
						SumBinormal += Bases[Triangles[Index].GetValue()].Binormal * Weight;
					}
				}
				FVector Normal = Frame.bNormal ? SumNormal.GetSafeNormal() : FVector(OldNormal).GetSafeNormal();
				if (Frame.bNormal) { Frame.Normal = FVector3f(Normal); }
				if (Frame.bTangent && bWithTangents)
				{
					FVector Tangent = (SumTangent - Normal * (Normal | SumTangent)).GetSafeNormal();
					FVector Binormal = (SumBinormal - Normal * (Normal | SumBinormal)).GetSafeNormal();
					if (Tangent.IsZero() && !Normal.IsZero()) { Normal.FindBestAxisVectors(Tangent, Binormal); }
					Frame.Tangent = FVector3f(Tangent);
					Frame.BinormalSign = BasisSign(Tangent, Binormal.IsZero() ? (Normal ^ Tangent) : Binormal, Normal);
				}
				Store(InstanceID, Frame);
			}
		}
	}
}

void FStaticMeshOperations::ComputeTangentsAndNormals(FMeshDescription& MeshDescription, EComputeNTBsFlags ComputeNTBsOptions)
{
	FStaticMeshAttributes Attributes(MeshDescription);
	Attributes.Register(true);
	const TVertexInstanceAttributesRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
	const TVertexInstanceAttributesRef<FVector3f> Tangents = Attributes.GetVertexInstanceTangents();
	const TVertexInstanceAttributesRef<float> BinormalSigns = Attributes.GetVertexInstanceBinormalSigns();
	// Each instance's frame reads only that instance's own values, so storing as they come is safe.
	ComputeInstanceFrames(MeshDescription, ComputeNTBsOptions, true, [&](FVertexInstanceID InstanceID, const FInstanceFrame& Frame)
	{
		if (Frame.bNormal) { Normals[InstanceID] = Frame.Normal; }
		if (Frame.bTangent)
		{
			Tangents[InstanceID] = Frame.Tangent;
			BinormalSigns[InstanceID] = Frame.BinormalSign;
		}
	});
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
	ComputeInstanceFrames(MeshDescription, ComputeNTBsOptions, false, [&Out](FVertexInstanceID InstanceID, const FInstanceFrame& Frame)
	{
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
