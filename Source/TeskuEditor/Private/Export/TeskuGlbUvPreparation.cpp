/*
 * Checks, generates, copies and shifts the UVs of mesh descriptions, so that a mesh without a
 * usable layout can be given one. A channel counts as usable when TeskuUv accepts it and at least
 * one coordinate lies away from the origin. AutoUnwrap changes the description it is handed and
 * reports a failed or cancelled run as an error. UnwrapInPlace runs it on a copy of an asset's LOD
 * 0 and writes that copy back only when the asset is still there at the same revision.
 */
#include "TeskuGlbExporter.h"

#include "Engine/StaticMesh.h"
#include "Interfaces/IPluginManager.h"
#include "MeshDescription.h"
#include "Modelling/TeskuModelling.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "TeskuTextureInputChecks.h"

namespace Tesku::Private::GlbUvPreparation
{
	/** A smaller unwrap is done in place: handing it to a worker would cost more than it saves. */
	constexpr int32 UnwrapWorkerTriangles = 20000;

	// The reference is invalid when the attribute is not registered, so a caller that cannot rule
	// this out must test IsValid first.
	TVertexInstanceAttributesRef<FVector2f> WritableUvs(FMeshDescription& Mesh)
	{
		return Mesh.VertexInstanceAttributes().GetAttributesRef<FVector2f>(MeshAttribute::VertexInstance::TextureCoordinate);
	}

	/** Adds channels until Channel exists; false when the description cannot hold it. */
	bool EnsureUvChannel(FMeshDescription& Mesh, int32 Channel)
	{
		if (Channel < 0) { return false; }
		if (!WritableUvs(Mesh).IsValid()) { FStaticMeshAttributes(Mesh).Register(); }
		// Channels are added one at a time: asking for channel 2 on a mesh with one channel adds
		// two. AddUVChannel refuses past the engine's channel limit, which ends the loop.
		while (WritableUvs(Mesh).GetNumChannels() <= Channel)
		{
			if (!FStaticMeshOperations::AddUVChannel(Mesh)) { return false; }
		}
		return true;
	}

	/** Generated UVs written into the channel and mirrored islands turned back; false when the generator gave none for some instance. */
	bool Unwrap(FMeshDescription& Mesh, int32 UvChannel, int32 TextureResolution)
	{
		FElementIDRemappings Remappings;
		// Closes the gaps in the element IDs. The remappings are dropped, so IDs taken before the
		// unwrap must not be used after it.
		Mesh.Compact(Remappings);
		FGenerateUVOptions Options;
		Options.UVMethod = EUVMethod::XAtlas;
		Options.TextureResolution = (float)TextureResolution;
		Options.bMergeTrianglesWithIdenticalAttributes = false;
		TMap<FVertexInstanceID, FVector2D> Generated;
		if (!FStaticMeshOperations::GenerateUV(Mesh, Options, Generated) || Generated.Num() != Mesh.VertexInstances().Num()) { return false; }
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			// An equal count does not prove that the keys are the same, and the lookup below
			// asserts on a missing one. Both checks come before the first write, so a failed
			// generation leaves the UV values as they were.
			if (!Generated.Contains(Instance)) { return false; }
		}
		if (!EnsureUvChannel(Mesh, UvChannel)) { return false; }
		const TVertexInstanceAttributesRef<FVector2f> Uvs = WritableUvs(Mesh);
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			const FVector2D& At = Generated[Instance];
			// V is turned over: a generated 0.25 is stored as 0.75.
			Uvs.Set(Instance, UvChannel, FVector2f((float)At.X, (float)(1.0 - At.Y)));
		}
		// Has to follow the loop above: turning V over reverses the orientation of every UV
		// triangle, so mirrored islands can be told only from the stored values.
		TeskuUv::UnmirrorIslands(Mesh, UvChannel);
		return true;
	}

	FTeskuError UnwrapFailure()
	{
		// The plugin is looked up only now, to choose the advice; both messages carry the same
		// error code.
		return FTeskuError::Service(FTeskuGlbExporter::IsAutoUnwrapAvailable()
			? TEXT("Unreal could not unwrap this mesh automatically. Unwrap it yourself, then try again.")
			: TEXT("Automatic UVs need the Geometry Script (geometry processing) plugins. Enable them, or unwrap the mesh yourself."),
			TEXT("auto_uv_failed"));
	}
}

bool FTeskuGlbExporter::IsAutoUnwrapAvailable()
{
	const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("MeshModelingToolsetExp"));
	return Plugin.IsValid() && Plugin->IsEnabled();
}

bool FTeskuGlbExporter::HasUsableUvs(const FMeshDescription& Mesh, int32 UvChannel)
{
	// Must come first, as the loop below reads the channel without checking that it exists.
	if (!TeskuUv::IsUvChannelUsable(Mesh, UvChannel)) { return false; }
	const TVertexInstanceAttributesConstRef<FVector2f> Uvs = FStaticMeshConstAttributes(Mesh).GetVertexInstanceUVs();
	for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
	{
		const FVector2f Uv = Uvs.Get(Instance, UvChannel);
		// A channel of nothing but zeros counts as no UVs. The working copy writes such zeros for
		// a part that brings none.
		if (FMath::Abs(Uv.X) > 1e-8f || FMath::Abs(Uv.Y) > 1e-8f) { return true; }
	}
	return false;
}

bool FTeskuGlbExporter::MeshHasUvs(const UStaticMesh* Mesh)
{
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	return Description && HasUsableUvs(*Description, 0);
}

void FTeskuGlbExporter::CopyUvChannel(FMeshDescription& Mesh, int32 SourceChannel, int32 TargetChannel)
{
	using namespace Tesku::Private::GlbUvPreparation;
	// The source is checked before the target is made, so an unusable source adds no empty
	// channel.
	if (SourceChannel == TargetChannel || !TeskuUv::IsUvChannelUsable(Mesh, SourceChannel) || !EnsureUvChannel(Mesh, TargetChannel)) { return; }
	const TVertexInstanceAttributesRef<FVector2f> Uvs = WritableUvs(Mesh);
	for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { Uvs.Set(Instance, TargetChannel, Uvs.Get(Instance, SourceChannel)); }
}

// Shifts each channel by whole tiles, which leaves a repeating texture looking the same. U from
// 1.2 to 1.9 has the floor 1 and becomes 0.2 to 0.9. A layout wider than a tile keeps its width,
// so it can still reach past 1.
bool FTeskuGlbExporter::MoveUvsToUnitTile(FMeshDescription& Mesh)
{
	const TVertexInstanceAttributesRef<FVector2f> Uvs = Tesku::Private::GlbUvPreparation::WritableUvs(Mesh);
	if (!Uvs.IsValid()) { return false; }
	bool bMoved = false;
	for (int32 Channel = 0; Channel < Uvs.GetNumChannels(); ++Channel)
	{
		bool bOutside = false;
		float LowestU = UE_MAX_FLT;
		float LowestV = UE_MAX_FLT;
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			const FVector2f Uv = Uvs.Get(Instance, Channel);
			// A coordinate that is not a number fails every comparison: it counts as outside.
			bOutside |= !(Uv.X >= -0.01f && Uv.X <= 1.01f && Uv.Y >= -0.01f && Uv.Y <= 1.01f);
			LowestU = FMath::Min(LowestU, Uv.X);
			LowestV = FMath::Min(LowestV, Uv.Y);
		}
		const float ShiftU = FMath::FloorToFloat(LowestU);
		const float ShiftV = FMath::FloorToFloat(LowestV);
		// The tolerance matters here: a lowest U of -0.005 has the floor -1, and without bOutside
		// the whole layout would jump a tile. A mesh without instances is never outside, so its
		// starting values are not used.
		if (!bOutside || !FMath::IsFinite(ShiftU) || !FMath::IsFinite(ShiftV) || (ShiftU == 0.0f && ShiftV == 0.0f)) { continue; }
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			const FVector2f Uv = Uvs.Get(Instance, Channel);
			Uvs.Set(Instance, Channel, FVector2f(Uv.X - ShiftU, Uv.Y - ShiftV));
		}
		bMoved = true;
	}
	return bMoved;
}

TValueOrError<void, FTeskuError> FTeskuGlbExporter::AutoUnwrap(FMeshDescription& Mesh, int32 UvChannel, int32 TextureResolution)
{
	using namespace Tesku::Private::GlbUvPreparation;
	// Kept apart from RunOffGameThread's own result, which tells a cancelled run from a failed
	// unwrap. The work refers to this local and to Mesh, so it must be over before this function
	// returns.
	bool bUnwrapped = false;
	// The description is the caller's own copy, so the whole unwrap may work on it while the editor runs on.
	if (!RunOffGameThread(TEXT("Unwrapping the mesh"), Mesh.Triangles().Num() >= UnwrapWorkerTriangles,
		[&Mesh, UvChannel, TextureResolution, &bUnwrapped](const TFunction<bool()>&) { bUnwrapped = Unwrap(Mesh, UvChannel, TextureResolution); }))
	{
		return MakeError(FTeskuError::Cancelled());
	}
	if (!bUnwrapped) { return MakeError(UnwrapFailure()); }
	return MakeValue();
}

TValueOrError<bool, FTeskuError> FTeskuGlbExporter::UnwrapInPlace(UStaticMesh* Mesh)
{
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	// False without an error means nothing was changed: no mesh, no LOD 0 description, or UVs that
	// are usable already.
	if (!Description || HasUsableUvs(*Description, 0)) { return MakeValue(false); }
	if (TOptional<FTeskuError> ReadOnly = TeskuModelling::CheckWritable(*Mesh)) { return MakeError(MoveTemp(*ReadOnly)); }
	const TWeakObjectPtr<UStaticMesh> Watched(Mesh);
	// Taken before the unwrap starts, to be compared with the mesh's state once it is over.
	const uint64 Revision = Mesh->GetMeshRevision();
	FMeshDescription Copy = *Description;
	TValueOrError<void, FTeskuError> Unwrapped = AutoUnwrap(Copy, 0, 1024);
	if (Unwrapped.HasError()) { return MakeError(MoveTemp(Unwrapped.GetError())); }
	// The editor ran on while the copy was unwrapped: a mesh edited or deleted meanwhile would lose that edit.
	if (!Watched.IsValid() || Mesh->GetMeshRevision() != Revision) { return MakeError(FTeskuError::Cancelled()); }
	// Comes before the first change, so that undo can record the old state. The description must
	// then be committed before Build, which works from the committed data.
	Mesh->Modify();
	*Mesh->CreateMeshDescription(0) = MoveTemp(Copy);
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	Mesh->PostEditChange();
	Mesh->MarkPackageDirty();
	return MakeValue(true);
}
