/*
 * Turns a mesh description's UV channel into faces for the layout check, words what that check
 * finds, and flips islands whose winding is reversed. The functions that take a mesh test the
 * channel first, because FTeskuMeshUvFaces needs one that exists. Checking only reads the mesh,
 * while the repair writes coordinates back through callbacks. Both build faces with FaceFromUvs,
 * so they see the same flipped V.
 */
#include "TeskuTextureInputChecks.h"

#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "TeskuMeshUvFaces.h"
#include "TeskuUvValidation.h"

namespace Tesku::Private::TextureInputChecks
{
	TVertexInstanceAttributesConstRef<FVector2f> UvsOf(const FMeshDescription& Mesh)
	{
		return Mesh.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
	}

	/** Union-find over vertex instance ids: an id joins as its own root when first looked up. */
	struct FIslands
	{
		TMap<int32, int32> Parent;

		// Walks up to the root, then points every id on the way straight at it: with 3 -> 2 -> 1,
		// Find(3) returns 1 and leaves 3 -> 1.
		int32 Find(int32 Id)
		{
			int32 Root = Id;
			while (true)
			{
				const int32* Up = Parent.Find(Root);
				if (!Up) { Parent.Add(Root, Root); break; }
				if (*Up == Root) { break; }
				Root = *Up;
			}
			// Compress the path, so later lookups are short.
			while (Id != Root)
			{
				int32& Up = Parent.FindChecked(Id);
				const int32 Next = Up;
				Up = Root;
				Id = Next;
			}
			return Root;
		}
	};
}

bool TeskuUv::IsUvChannelUsable(const FMeshDescription& Mesh, int32 Channel)
{
	const TVertexInstanceAttributesConstRef<FVector2f> Uvs = Tesku::Private::TextureInputChecks::UvsOf(Mesh);
	return Uvs.IsValid() && Channel >= 0 && Channel < Uvs.GetNumChannels();
}

TArray<FTeskuUvFace> TeskuUv::CollectFaceUvs(const FMeshDescription& Mesh, int32 Channel)
{
	TArray<FTeskuUvFace> Faces;
	if (!IsUvChannelUsable(Mesh, Channel)) { return Faces; }
	const FTeskuMeshUvFaces Read(Mesh, Channel);
	// Num() counts used triangles only, while Read.Num() below also counts free slots.
	Faces.Reserve(Mesh.Triangles().Num());
	for (int32 Slot = 0; Slot < Read.Num(); ++Slot)
	{
		if (!Read.IsFace(Slot)) { continue; }
		FTeskuUvFace& Face = Faces.Add_GetRef(Read.Get(Slot));
		// Get leaves the area at 1.0, so the real weight is filled in here.
		Face.Area = Read.Area(Slot);
	}
	return Faces;
}

FString TeskuUv::TextureInputError(const FMeshDescription& Mesh, int32 Channel, const FString& MeshName)
{
	if (!IsUvChannelUsable(Mesh, Channel))
	{
		return FString::Printf(TEXT("Invalid texture input for '%s': no render UV map. Unwrap before submitting."), *MeshName);
	}
	// Read in place: the faces of a large mesh as a list of their own would cost more than the check.
	const FString Problem = ValidateMeshUvs(Mesh, Channel, GridSize(Mesh.Triangles().Num()));
	if (Problem.IsEmpty()) { return FString(); }
	return FString::Printf(TEXT("Invalid texture input for '%s': %s. Prepare unique UVs on a working copy and rebake its colour guide before submitting."),
		*MeshName, *Problem);
}

FTeskuUvFace TeskuUv::FaceFromUvs(const FVector2f& C0, const FVector2f& C1, const FVector2f& C2)
{
	// Flipping V reverses the winding: (0,0), (1,0), (0,1) becomes (0,1), (1,1), (0,0), with
	// signed area -0.5. Face number and group stay 0 for the caller to set.
	return FTeskuUvFace::Of(0, C0.X, 1.0 - double(C0.Y), C1.X, 1.0 - double(C1.Y), C2.X, 1.0 - double(C2.Y));
}

int32 TeskuUv::UnmirrorUvIslands(const TArray<int32>& TriangleUvIds, TFunctionRef<FVector2f(int32)> GetUv, TFunctionRef<void(int32, const FVector2f&)> SetUv)
{
	using namespace Tesku::Private::TextureInputChecks;
	FIslands Islands;
	// One or two ids left over after the last whole triangle are ignored.
	for (int32 Index = 0; Index + 2 < TriangleUvIds.Num(); Index += 3)
	{
		const int32 Root = Islands.Find(TriangleUvIds[Index]);
		for (int32 Corner = 1; Corner < 3; ++Corner)
		{
			const int32 Other = Islands.Find(TriangleUvIds[Index + Corner]);
			// Only the other root is re-parented, so Root stays a root for the third corner.
			if (Other != Root) { Islands.Parent[Other] = Root; }
		}
	}
	// Areas are summed in a second pass because roots are final only once every triangle has
	// joined its ids.
	TMap<int32, double> AreaOf;
	for (int32 Index = 0; Index + 2 < TriangleUvIds.Num(); Index += 3)
	{
		const FTeskuUvFace Face = FaceFromUvs(GetUv(TriangleUvIds[Index]), GetUv(TriangleUvIds[Index + 1]), GetUv(TriangleUvIds[Index + 2]));
		AreaOf.FindOrAdd(Islands.Find(TriangleUvIds[Index])) += SignedArea(Face);
	}
	int32 Mirrored = 0;
	for (const TPair<int32, double>& Island : AreaOf) { Mirrored += Island.Value < 0.0 ? 1 : 0; }
	if (Mirrored == 0) { return 0; }

	// Each id is listed once, so a corner shared by several triangles is mirrored once, not
	// flipped back. All ranges are taken before the first write changes a coordinate.
	TArray<int32> Ids;
	Islands.Parent.GenerateKeyArray(Ids);
	Ids.Sort();
	TMap<int32, FVector2f> RangeOf;
	for (const int32 Id : Ids)
	{
		const float U = GetUv(Id).X;
		const int32 Root = Islands.Find(Id);
		if (FVector2f* Range = RangeOf.Find(Root)) { *Range = FVector2f(FMath::Min(Range->X, U), FMath::Max(Range->Y, U)); }
		else { RangeOf.Add(Root, FVector2f(U, U)); }
	}
	for (const int32 Id : Ids)
	{
		const int32 Root = Islands.Find(Id);
		const double* Area = AreaOf.Find(Root);
		if (!Area || *Area >= 0.0) { continue; }
		const FVector2f& Range = RangeOf.FindChecked(Root);
		FVector2f Uv = GetUv(Id);
		// Reflects within the island's range: for U from 0.2 to 0.5, 0.3 becomes 0.4, and the
		// range stays the same.
		Uv.X = Range.X + Range.Y - Uv.X;
		SetUv(Id, Uv);
	}
	return Mirrored;
}

int32 TeskuUv::UnmirrorIslands(FMeshDescription& Mesh, int32 Channel)
{
	if (!IsUvChannelUsable(Mesh, Channel)) { return 0; }
	const TVertexInstanceAttributesRef<FVector2f> Uvs = Mesh.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
	TArray<int32> Corners;
	Corners.Reserve(Mesh.Triangles().Num() * 3);
	for (const FTriangleID Triangle : Mesh.Triangles().GetElementIDs())
	{
		// Islands join through shared vertex instances, so triangles that share only a vertex are
		// judged separately.
		for (const FVertexInstanceID Instance : Mesh.GetTriangleVertexInstances(Triangle)) { Corners.Add(Instance.GetValue()); }
	}
	return UnmirrorUvIslands(Corners, [&Uvs, Channel](int32 Id) { return Uvs.Get(FVertexInstanceID(Id), Channel); },
		[&Uvs, Channel](int32 Id, const FVector2f& Uv) { Uvs.Set(FVertexInstanceID(Id), Channel, Uv); });
}
