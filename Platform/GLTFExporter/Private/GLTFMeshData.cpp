/*
 * Turns a static mesh's LOD 0 description into glTF vertex and index streams. Capture must succeed
 * first, then Prepare runs once, and only then the Write methods, which rely on the attribute
 * views, sections and flags that Prepare sets. Each pass goes through Walk, which numbers vertices
 * by first appearance, so streams written separately agree on which vertex an index means. Walk is
 * const but works in scratch arrays held by the object, so two passes over one object must not
 * overlap.
 */
#include "GLTFMeshData.h"

#include <limits>

#include "Engine/StaticMesh.h"
#include "GLTFBinaryBuilder.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"

namespace UE::GLTFExporter::Private::MeshData
{
	/** The LOD's triangles by section, as the static mesh build makes them: groups in order, empty ones left out. */
	TArray<TArray<FTriangleID>> SectionTriangles(const FMeshDescription& Description, bool bRemoveDegenerates)
	{
		const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Description).GetVertexPositions();
		TArray<TArray<FTriangleID>> ByGroup;
		// Sized by the ID range, not by the number of groups, because IDs can have gaps: groups 0
		// and 2 need three slots.
		ByGroup.SetNum(Description.PolygonGroups().GetArraySize());
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			const FPolygonGroupID Group = Description.GetTrianglePolygonGroup(Triangle);
			if (!ByGroup.IsValidIndex(Group.GetValue())) { continue; }
			if (bRemoveDegenerates)
			{
				const TArrayView<const FVertexID> Corners = Description.GetTriangleVertices(Triangle);
				const FVector3f A = Positions[Corners[0]], B = Positions[Corners[1]], C = Positions[Corners[2]];
				// The cross product's length is twice the triangle's area, and both sides are
				// squared to spare a square root. Corners (0,0,0), (1,0,0) and (2,0,0) give zero,
				// so that triangle is dropped.
				if (((B - A) ^ (C - A)).SizeSquared() <= UE_SMALL_NUMBER * UE_SMALL_NUMBER) { continue; }
			}
			ByGroup[Group.GetValue()].Add(Triangle);
		}
		TArray<TArray<FTriangleID>> Sections;
		for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
		{
			// The order kept here matters, because Prepare pairs sections with the built material
			// slots by position.
			if (!ByGroup[Group.GetValue()].IsEmpty()) { Sections.Add(MoveTemp(ByGroup[Group.GetValue()])); }
		}
		return Sections;
	}

	// A NaN or infinite length fails the finite test and a near-zero one the size test. The
	// fallback is returned as given, so callers pass one that is already unit length.
	FVector3f UnitOr(const FVector3f& Candidate, const FVector3f& Fallback)
	{
		const float Length = Candidate.Size();
		return (FMath::IsFinite(Length) && Length > UE_SMALL_NUMBER) ? Candidate / Length : Fallback;
	}
}

bool UE::GLTFExporter::Private::FGLTFMeshGeometry::Capture(const UStaticMesh& Mesh, float InUniformScale, bool bInVertexColors, FString& OutError)
{
	// Cleared before any check, so a failed capture leaves no primitives from an earlier mesh.
	// Prepare only appends to this list.
	Plans.Reset();
	const TSharedPtr<const FMeshDescription> Source = UE::Engine::StaticMeshes::ShareMeshDescription(Mesh, 0);
	const FStaticMeshRenderData* RenderData = Mesh.GetRenderData();
	MeshName = Mesh.GetName();
	// The lookups of source model 0 and LOD 0 below depend on these checks.
	if (!Source || !RenderData || RenderData->LODResources.IsEmpty() || Mesh.GetNumSourceModels() == 0)
	{
		OutError = FString::Printf(TEXT("%s has not been built"), *MeshName);
		return false;
	}
	// Held keeps the description alive; the raw pointer is a shortcut that is valid only as long
	// as Held keeps this share.
	Held = Source;
	Description = Held.Get();
	const FMeshBuildSettings& Settings = Mesh.GetSourceModel(0).BuildSettings;
	BuildScale = FVector3f(Settings.BuildScale3D);
	bRecomputeNormals = Settings.bRecomputeNormals;
	bRemoveDegenerates = Settings.bRemoveDegenerates;
	UniformScale = InUniformScale;
	bVertexColors = bInVertexColors;
	BuiltMaterialIndices.Reset();
	for (const FStaticMeshSection& Section : RenderData->LODResources[0].Sections) { BuiltMaterialIndices.Add(Section.MaterialIndex); }
	return true;
}

// Counts degenerate triangles too, so it can exceed what the primitives hold. It is zero before a
// successful capture.
int32 UE::GLTFExporter::Private::FGLTFMeshGeometry::NumTriangles() const
{
	return Description ? Description->Triangles().Num() : 0;
}

bool UE::GLTFExporter::Private::FGLTFMeshGeometry::Prepare(FString& OutError)
{
	using namespace MeshData;
	check(Description);
	const FMeshDescription* Source = Description;
	// Normals as the build makes them: recomputed when asked or when some are missing.
	bRebuildNormals = bRecomputeNormals || !FStaticMeshConstAttributes(*Source).GetVertexInstanceNormals().IsValid()
		|| FStaticMeshOperations::HasInvalidVertexInstanceNormalsOrTangents(*Source);
	if (bRebuildNormals)
	{
		// Missing or invalid normals alone also lead here, but the Normals flag is added only when
		// the build settings ask for recomputed normals.
		EComputeNTBsFlags Flags = EComputeNTBsFlags::WeightedNTBs;
		if (bRecomputeNormals) { Flags |= EComputeNTBsFlags::Normals; }
		RebuiltNormals = FStaticMeshOperations::ComputeVertexInstanceNormals(*Source, Flags);
	}

	Sections = SectionTriangles(*Description, bRemoveDegenerates);
	// Sections and slots share an index below, so their counts must agree. Three built sections
	// against two groups that still have triangles stops here.
	if (Sections.Num() != BuiltMaterialIndices.Num())
	{
		OutError = FString::Printf(TEXT("%s has changed since it was built"), *MeshName);
		return false;
	}

	const FStaticMeshConstAttributes Attributes(*Description);
	Positions = Attributes.GetVertexPositions();
	Normals = Attributes.GetVertexInstanceNormals();
	Uvs = Attributes.GetVertexInstanceUVs();
	Colors = Attributes.GetVertexInstanceColors();
	bHasUvs = Uvs.IsValid() && Uvs.GetNumChannels() > 0;
	bWriteColors = bVertexColors && Colors.IsValid() && FStaticMeshOperations::HasVertexColor(*Description);
	// Normals follow the inverse of a non-uniform build scale.
	NormalScale = FVector3f(1.0f / BuildScale.X, 1.0f / BuildScale.Y, 1.0f / BuildScale.Z);

	// One slot per instance ID. Walk expects each slot to be INDEX_NONE on entry and restores that
	// before it returns.
	LocalIndex.Init(INDEX_NONE, Description->VertexInstances().GetArraySize());
	for (int32 SectionIndex = 0; SectionIndex < Sections.Num(); ++SectionIndex)
	{
		FGLTFPrimitivePlan& Plan = Plans.AddDefaulted_GetRef();
		Plan.MaterialIndex = BuiltMaterialIndices[SectionIndex];
		// The bounds are of the floats as written, so a reader's check of them holds exactly.
		Plan.Min.Init(std::numeric_limits<double>::max(), 3);
		// lowest() is the most negative double; min() would be a tiny positive one and give a
		// wrong maximum for all-negative coordinates.
		Plan.Max.Init(std::numeric_limits<double>::lowest(), 3);
		Walk<false>(SectionIndex,
			[this, &Plan](FVertexInstanceID Instance, const FVector3f&)
			{
				const FVector3f Written = Position(Instance);
				for (int32 Axis = 0; Axis < 3; ++Axis)
				{
					Plan.Min[Axis] = FMath::Min(Plan.Min[Axis], (double)Written[Axis]);
					Plan.Max[Axis] = FMath::Max(Plan.Max[Axis], (double)Written[Axis]);
				}
				++Plan.NumVertices;
			},
			[&Plan](int32) { ++Plan.NumIndices; });
	}
	return true;
}

// Vertices are shared by instance, not by position. Triangles using instances 7, 8, 9 and 9, 8, 12
// give vertices 0 to 3 and indices 0, 1, 2, 2, 1, 3. OnVertex runs before the first OnCorner for
// that vertex.
template <bool bFaceNormals, typename FOnVertex, typename FOnCorner>
void UE::GLTFExporter::Private::FGLTFMeshGeometry::Walk(int32 Primitive, FOnVertex&& OnVertex, FOnCorner&& OnCorner) const
{
	int32 Next = 0;
	Used.Reset();
	for (const FTriangleID Triangle : Sections[Primitive])
	{
		FVector3f FaceNormal = FVector3f::ZeroVector;
		if constexpr (bFaceNormals)
		{
			const TArrayView<const FVertexID> Corners = Description->GetTriangleVertices(Triangle);
			// These corners already carry the build scale, so the face normal needs no inverse
			// scaling.
			const FVector3f A = Positions[Corners[0]] * BuildScale, B = Positions[Corners[1]] * BuildScale, C = Positions[Corners[2]] * BuildScale;
			// The engine's front side is the one its corners run clockwise from.
			FaceNormal = MeshData::UnitOr((C - A) ^ (B - A), FVector3f(0.0f, 0.0f, 1.0f));
		}
		for (const FVertexInstanceID Instance : Description->GetTriangleVertexInstances(Triangle))
		{
			int32& Local = LocalIndex[Instance.GetValue()];
			if (Local == INDEX_NONE)
			{
				Local = Next++;
				Used.Add(Instance);
				OnVertex(Instance, FaceNormal);
			}
			OnCorner(Local);
		}
	}
	// Resetting only the slots that were used keeps the cost in line with the primitive, not the
	// whole mesh.
	for (const FVertexInstanceID Instance : Used) { LocalIndex[Instance.GetValue()] = INDEX_NONE; }
}

FVector3f UE::GLTFExporter::Private::FGLTFMeshGeometry::Position(FVertexInstanceID Instance) const
{
	// The build scale is per engine axis, so it must be applied before the axes are swapped. With
	// a build scale of one and a uniform scale of 0.01, (100, 200, 300) becomes (-2, 3, 1).
	return ToGltfAxes(Positions[Description->GetVertexInstanceVertex(Instance)] * BuildScale * UniformScale);
}

void UE::GLTFExporter::Private::FGLTFMeshGeometry::WritePositions(int32 Primitive, FGLTFByteSink& Out) const
{
	Walk<false>(Primitive, [this, &Out](FVertexInstanceID Instance, const FVector3f&) { Out.Add(Position(Instance)); }, [](int32) {});
}

void UE::GLTFExporter::Private::FGLTFMeshGeometry::WriteNormals(int32 Primitive, FGLTFByteSink& Out) const
{
	Walk<true>(Primitive,
		[this, &Out](FVertexInstanceID Instance, const FVector3f& FaceNormal)
		{
			// With a build scale of (2, 1, 1), the normal (0.6, 0.8, 0) becomes (0.3, 0.8, 0)
			// before UnitOr restores its length. With no normals at all, the zero vector makes
			// UnitOr choose the face normal.
			const FVector3f Normal = bRebuildNormals ? RebuiltNormals[Instance.GetValue()] * NormalScale
				: Normals.IsValid() ? Normals[Instance] * NormalScale : FVector3f::ZeroVector;
			Out.Add(ToGltfAxes(MeshData::UnitOr(Normal, FaceNormal)));
		},
		[](int32) {});
}

void UE::GLTFExporter::Private::FGLTFMeshGeometry::WriteTexCoords(int32 Primitive, FGLTFByteSink& Out) const
{
	// Zeros are written when the mesh has no UVs, so the stream still has one entry per vertex.
	Walk<false>(Primitive, [this, &Out](FVertexInstanceID Instance, const FVector3f&) { Out.Add(bHasUvs ? Uvs.Get(Instance, 0) : FVector2f::ZeroVector); },
		[](int32) {});
}

void UE::GLTFExporter::Private::FGLTFMeshGeometry::WriteColors(int32 Primitive, FGLTFByteSink& Out) const
{
	// Colors is read without a validity check here, so call this only when HasColors is true.
	Walk<false>(Primitive, [this, &Out](FVertexInstanceID Instance, const FVector3f&) { Out.Add(Colors[Instance]); }, [](int32) {});
}

void UE::GLTFExporter::Private::FGLTFMeshGeometry::WriteIndices(int32 Primitive, FGLTFByteSink& Out) const
{
	// Indices start at zero for each primitive and are written as 32 bits whatever the vertex
	// count.
	Walk<false>(Primitive, [](FVertexInstanceID, const FVector3f&) {}, [&Out](int32 Local) { Out.Add((uint32)Local); });
}
