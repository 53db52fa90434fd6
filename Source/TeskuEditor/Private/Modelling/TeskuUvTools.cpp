/*
 * Lays out and checks the UVs of models and Static Mesh assets. A layout request goes either to a
 * recorded edit of a model or to a transient copy of an asset; both run LayOutUvs on a job worker,
 * on a mesh of their own, and the game thread puts the result in place only if the target did not
 * change meanwhile. Steps report errors as texts in a shared list, and an empty list means
 * success. The check turns either kind of target into one list of faces, so the same validation
 * serves both.
 */
#include "Modelling/TeskuUvTools.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Components/DynamicMeshComponent.h"
#include "Dom/JsonObject.h"
#include "DynamicMesh/DynamicMesh3.h"
#include "DynamicMesh/DynamicMeshAttributeSet.h"
#include "DynamicMeshActor.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuTextureInputChecks.h"
#include "Export/TeskuUvValidation.h"
#include "GeometryScript/MeshAssetFunctions.h"
#include "GeometryScript/MeshUVFunctions.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "Modelling/TeskuModelling.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/StrongObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "Util/ProgressCancel.h"

namespace Tesku::Private::UvTools
{
	using UE::Geometry::FDynamicMesh3;
	using UE::Geometry::FDynamicMeshUVOverlay;
	using UE::Geometry::FIndex3i;

	const TCHAR* const Group = TEXT("unreal.modelling");

	// The modelling tools define a function of the same name and signature; the separate
	// namespaces keep the two from clashing when the module is linked.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// Shared by the patch builder's own packing and by Repack, so both space the islands alike.
	// The gap between islands is measured in texels of the target width: at 512 one texel is
	// 1/512, about 0.002 of the tile. Islands may be turned to fit better, so even a plain repack
	// does not keep their orientation.
	FGeometryScriptRepackUVsOptions PackOptions()
	{
		FGeometryScriptRepackUVsOptions Options;
		Options.TargetImageWidth = 512;
		Options.bOptimizeIslandRotation = true;
		return Options;
	}

	// The builder starts from about 100 small patches and merges neighbours while the metric and
	// angle thresholds allow it, so the final number of charts is usually lower. Higher thresholds
	// give fewer, larger and more distorted charts. With bAutoPack the result comes out packed,
	// which is why AutoLayout does not call Repack.
	FGeometryScriptPatchBuilderOptions PatchOptions()
	{
		FGeometryScriptPatchBuilderOptions Options;
		Options.InitialPatchCount = 100;
		Options.MinPatchSize = 2.0f;
		Options.PatchCurvatureAlignmentWeight = 1.0f;
		Options.PatchMergingMetricThresh = 1.5f;
		Options.PatchMergingAngleThresh = 45.0f;
		Options.bAutoPack = true;
		Options.PackingOptions = PackOptions();
		return Options;
	}

	/** Keeps a step's error, if it had one, in the order met. */
	void Keep(const FString& Error, TArray<FString>& OutErrors)
	{
		// Geometry steps answer with an empty text on success. Keep does not stop anything: later
		// steps still run unless the caller tests OutErrors, as LayOutUvs does between its stages.
		if (!Error.IsEmpty()) { OutErrors.Add(Error); }
	}

	// Cuts new charts and packs them, replacing the UVs of the channel. The channel must already
	// exist, so LayOutUvs and LayOutMaterial both make sure of the layer count first.
	void AutoLayout(FDynamicMesh3& Mesh, int32 Channel, bool bPatchBuilder, TArray<FString>& OutErrors)
	{
		if (bPatchBuilder)
		{
			Keep(UE::Geometry::AutoGeneratePatchBuilderUVs(Mesh, Channel, PatchOptions()), OutErrors);
			return;
		}
		FGeometryScriptXAtlasOptions Options;
		Options.MaxIterations = 2;
		Keep(UE::Geometry::AutoGenerateXAtlasUVs(Mesh, Channel, Options), OutErrors);
	}

	// Moves, turns and scales the islands the channel already has, without cutting new ones. It is
	// a method of its own and also the last step after a box projection or after islands were
	// flipped.
	void Repack(FDynamicMesh3& Mesh, int32 Channel, TArray<FString>& OutErrors)
	{
		Keep(UE::Geometry::RepackUVs(Mesh, Channel, PackOptions()), OutErrors);
	}

	// A mesh without attributes counts as having no layers, which makes LayOutUvs add them before
	// anything asks for an overlay.
	int32 UvLayerCount(const FDynamicMesh3& Mesh)
	{
		return Mesh.HasAttributes() ? Mesh.Attributes()->NumUVLayers() : 0;
	}

	// Falls back to 0 when the mesh has no attributes or no material ids, so such a mesh counts as
	// having one material, both when grouping triangles for a layout and when checking overlaps.
	int32 MaterialIdOf(const FDynamicMesh3& Mesh, int32 Tid)
	{
		const UE::Geometry::FDynamicMeshMaterialAttribute* Ids = Mesh.HasAttributes() ? Mesh.Attributes()->GetMaterialID() : nullptr;
		return Ids ? Ids->GetValue(Tid) : 0;
	}

	/** One material's layout, ready to be written into the mesh it came from. */
	struct FMaterialLayout
	{
		// One entry for each distinct UV element of the part. Corners that share an element share
		// the entry, so charts stay connected when they are written back, and seams stay split.
		TArray<FVector2f> Uvs;
		/** Source triangle, then its three indices into Uvs. */
		TArray<TPair<int32, FIndex3i>> Triangles;
	};

	/** Lays out the triangles of one material as a mesh of their own; false when it cannot be built or laid out. */
	bool LayOutMaterial(const FDynamicMesh3& Source, const TArray<int32>& Triangles, bool bPatchBuilder, TArray<FString>& OutErrors, FMaterialLayout& Out)
	{
		// Made as a new dynamic mesh object starts: with triangle groups and attributes.
		FDynamicMesh3 Part;
		Part.EnableTriangleGroups();
		Part.EnableAttributes();
		// Runs parallel to Triangles: Made[i] is the part's copy of source triangle Triangles[i].
		// The loop that reads the UVs back depends on this and on the layout keeping the part's
		// triangle ids.
		TArray<int32> Made;
		{
			// Maps source vertices to the part's, so triangles that shared a vertex still do.
			// Triangles (0, 1, 2) and (2, 1, 3) give four vertices, not six; without the map each
			// triangle would be loose and end up as a chart of its own.
			TMap<int32, int32> VertexOf;
			for (const int32 Tid : Triangles)
			{
				const FIndex3i T = Source.GetTriangle(Tid);
				FIndex3i Corners;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const int32* Found = VertexOf.Find(T[Corner]);
					Corners[Corner] = Found ? *Found : VertexOf.Add(T[Corner], Part.AppendVertex(Source.GetVertex(T[Corner])));
				}
				const int32 New = Part.AppendTriangle(Corners, 0);
				// AppendTriangle answers a negative code when it refuses a triangle, for example
				// one that would put a third face on an edge. No error text is added, so LayOutUvs
				// falls back to one shared layout instead of failing the command.
				if (New < 0) { return false; }
				Made.Add(New);
			}
		}
		// The layout writes into layer 0, so the layer has to exist beforehand. The part always
		// uses layer 0; the requested channel matters only when the result is copied back.
		Part.Attributes()->SetNumUVLayers(1);

		AutoLayout(Part, 0, bPatchBuilder, OutErrors);
		// Flipping changes the UVs after they were packed, so the part is packed again, but only
		// when something was flipped. Errors are collected here and judged by LayOutUvsPerMaterial
		// once every material is done.
		if (TeskuUvTools::UnmirrorModelUvIslands(Part, 0) > 0) { Repack(Part, 0, OutErrors); }

		const FDynamicMeshUVOverlay* Layer = Part.HasAttributes() ? Part.Attributes()->GetUVLayer(0) : nullptr;
		// Maps the overlay's element ids to positions in Out.Uvs. Element ids may have gaps, while
		// Out.Uvs is dense.
		TMap<int32, int32> EntryOf;
		for (int32 Index = 0; Index < Made.Num(); ++Index)
		{
			// A triangle left without UVs makes the whole layout unusable. Out may be partly
			// filled by then, so the caller must drop it on false.
			if (!Layer || !Layer->IsSetTriangle(Made[Index])) { return false; }
			const FIndex3i Elements = Layer->GetTriangle(Made[Index]);
			FIndex3i Entries;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32* Found = EntryOf.Find(Elements[Corner]);
				// An element is stored when first met and reused afterwards: elements (7, 9, 4)
				// become entries (0, 1, 2), and a next triangle (9, 4, 12) becomes (1, 2, 3).
				Entries[Corner] = Found ? *Found : EntryOf.Add(Elements[Corner], Out.Uvs.Add(Layer->GetElement(Elements[Corner])));
			}
			// Recorded under the source triangle's id. The corners keep the source order all the
			// way through, which lets the caller match them to that triangle's vertices one by
			// one.
			Out.Triangles.Add(TPair<int32, FIndex3i>(Triangles[Index], Entries));
		}
		return true;
	}

	/** Exactly one of actor and asset_path, or the error the caller answers. */
	TOptional<FTeskuError> ReadTarget(const TSharedPtr<FJsonObject>& Params, FString& OutActor, FString& OutAsset)
	{
		OutActor = FTeskuParams::Str(Params, TEXT("actor"), FString());
		OutAsset = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
		// The two flags are equal when both names are empty and also when both are given, so this
		// one test rejects both cases.
		if (OutActor.IsEmpty() == OutAsset.IsEmpty()) { return TeskuCommands::MakeInvalidParams(TEXT("Give actor or asset_path.")); }
		return {};
	}

	// Words a failed layout the same way for assets and models, with a general reason when the
	// step gave no text.
	FTeskuError LayoutFailed(const FString& Reason)
	{
		return TeskuCommands::MakeError(FString::Printf(TEXT("The UV layout failed: %s"), Reason.IsEmpty() ? TEXT("the operation reported an error") : *Reason),
			TEXT("operation_failed"));
	}

	// Adds the fields both kinds of target report. material_layouts is 0 when one layout is shared
	// by the whole mesh, which also happens when per_material was asked for a mesh with a single
	// material.
	void AddCounts(const TSharedPtr<FJsonObject>& Json, const FString& Method, int32 Unmirrored, int32 Layouts)
	{
		Json->SetStringField(TEXT("method"), Method);
		Json->SetNumberField(TEXT("charts_unmirrored"), Unmirrored);
		Json->SetNumberField(TEXT("material_layouts"), Layouts);
	}

	// Reads the asset into a copy, lays the copy out on a worker, then writes it back. The asset
	// is first changed after the layout has succeeded and the asset has been found unchanged, so
	// the earlier exits leave it as it was. Whether it may be written is tested before the slow
	// work begins.
	FTeskuCommandResult ModelUvOnAsset(const FString& AssetPath, const TeskuUvTools::FUvLayoutRequest& Request)
	{
		TValueOrError<UStaticMesh*, FTeskuError> Loaded = TeskuModelling::LoadStaticMeshAsset(AssetPath);
		if (Loaded.HasError()) { return MakeError(MoveTemp(Loaded.GetError())); }
		UStaticMesh* Asset = Loaded.GetValue();
		if (TOptional<FTeskuError> ReadOnly = TeskuModelling::CheckWritable(*Asset)) { return MakeError(MoveTemp(*ReadOnly)); }

		UDynamicMesh* Copy = NewObject<UDynamicMesh>(GetTransientPackage());
		// Starts as Failure, so success has to be reported by the read itself.
		EGeometryScriptOutcomePins Outcome = EGeometryScriptOutcomePins::Failure;
		FGeometryScriptCopyMeshFromAssetOptions ReadOptions;
		ReadOptions.bApplyBuildSettings = true;
		ReadOptions.bRequestTangents = true;
		// Applying the build settings could drop degenerate triangles from the copy, and writing
		// the copy back would then remove them from the asset too. This keeps them.
		ReadOptions.bIgnoreRemoveDegenerates = true;
		ReadOptions.bUseBuildScale = true;
		// The last argument makes the triangles' material ids follow the asset's sections. The
		// write below passes the same value, so the ids mean the same thing on the way back.
		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Asset, Copy, ReadOptions, FGeometryScriptMeshReadLOD(), Outcome, true);
		if (Outcome != EGeometryScriptOutcomePins::Success)
		{
			return MakeError(TeskuCommands::MakeError(TEXT("The Static Mesh's source geometry could not be read."), TEXT("read_failed")));
		}

		// The copy is transient: a failed layout leaves the asset as it was. It is laid out as a plain mesh on a
		// job worker while the loop runs; an edit of the asset meanwhile would be lost, so it stops this one.
		struct FLaidOut
		{
			FDynamicMesh3 Mesh;
			int32 Unmirrored = 0;
			int32 Layouts = 0;
			TArray<FString> Errors;
		};
		// Held by this function and by the worker's lambda, so it stays alive for whichever of
		// them finishes last; hence the thread-safe reference count.
		const TSharedRef<FLaidOut, ESPMode::ThreadSafe> Laid = MakeShared<FLaidOut, ESPMode::ThreadSafe>();
		// The geometry is moved out, not copied, so the worker has a mesh no object refers to.
		// Copy has no usable geometry until SetMesh gives it the result.
		Copy->EditMesh([&Laid](FDynamicMesh3& Edit) { Laid->Mesh = MoveTemp(Edit); }, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
		const TWeakObjectPtr<UStaticMesh> Watched(Asset);
		// Taken before the wait and compared after it. Because the engine loop runs meanwhile, the
		// asset can be edited, or deleted, which the weak pointer shows.
		const uint64 Revision = Asset->GetMeshRevision();
		// Nothing else refers to the transient copy while the loop runs.
		const TStrongObjectPtr<UDynamicMesh> KeptCopy(Copy);
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Worked = FTeskuJobWait::RunAndWait(TeskuModelling::GeometryJobKind(), TEXT("Laying out the UVs"),
			[Laid, Request](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				TeskuModelling::OnGeometryWorkStarting();
				// Layout errors do not fail the job; they travel in Laid and are read after the
				// wait. LayOutUvs gets no cancel signal, so a cancelled job is noticed only once
				// the layout has finished.
				TeskuUvTools::LayOutUvs(Laid->Mesh, Request, Laid->Unmirrored, Laid->Layouts, Laid->Errors);
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				return MakeValue(MakeShared<FJsonObject>());
			});
		// The weak pointer has to be tested before the revision is read, since Asset may point to
		// a destroyed object by then. Any job error is answered as a cancellation.
		if (Worked.HasError() || !Watched.IsValid() || Asset->GetMeshRevision() != Revision) { return MakeError(FTeskuError::Cancelled()); }
		if (!Laid->Errors.IsEmpty()) { return MakeError(LayoutFailed(Laid->Errors[0])); }
		const int32 Unmirrored = Laid->Unmirrored;
		const int32 Layouts = Laid->Layouts;
		Copy->SetMesh(MoveTemp(Laid->Mesh));

		// Must come before the write, so that an open transaction stores the asset's earlier
		// state, and after the checks above, so that a failed layout does not touch the asset.
		Asset->Modify();

		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshToStaticMesh(Copy, Asset, FGeometryScriptCopyMeshToAssetOptions(), FGeometryScriptMeshWriteLOD(), Outcome, true);
		if (Outcome != EGeometryScriptOutcomePins::Success)
		{
			return MakeError(TeskuCommands::MakeError(TEXT("The new UVs could not be written to the Static Mesh."), TEXT("write_failed")));
		}
		Asset->MarkPackageDirty();
		// Copy still holds the geometry just written, so the summary is taken from it. The
		// identity transform keeps the bounds in the asset's own space.
		TSharedPtr<FJsonObject> Json = TeskuModelling::MeshSummaryToJson(Copy, FTransform::Identity);
		Json->SetStringField(TEXT("asset_path"), Asset->GetPathName());
		AddCounts(Json, Request.Method, Unmirrored, Layouts);
		return MakeValue(Json);
	}
}

void TeskuUvTools::RegisterUvTools()
{
	using namespace Tesku::Private::UvTools;
	const TSharedPtr<FJsonObject> Actor = FTeskuSchema::String(TEXT("a model (Dynamic Mesh Actor)"));
	const TSharedPtr<FJsonObject> Asset = FTeskuSchema::String(TEXT("a Static Mesh"));
	// These three schemas are shared by both commands, so a channel one accepts the other accepts
	// too. The range 0 to 7 covers the eight UV channels a Static Mesh can have.
	const TSharedPtr<FJsonObject> Channel = FTeskuSchema::Integer(TEXT("UV channel, default 0"), 0, 7);
	// Nothing is required in the schema, because it cannot ask for exactly one of actor and
	// asset_path; ReadTarget enforces that in the handler.
	FTeskuCommandBuilder(TEXT("model_uv")).Group(Group)
		.Desc(TEXT("Lay out UVs on a model (actor) or a Static Mesh asset (asset_path): xatlas (automatic charts, packed), patchbuilder (larger patches, packed), box (box projection, then packed) or repack (pack the existing islands). Results land in 0..1 in channel (default 0), one layout shared by every material (what Retexture needs); per_material gives each slot its own 0..1 layout instead (models kept with separate slots)."))
		.Params(FTeskuSchema::Object({
			Prop(TEXT("actor"), Actor),
			Prop(TEXT("asset_path"), Asset),
			Prop(TEXT("method"), FTeskuSchema::Enum({TEXT("xatlas"), TEXT("patchbuilder"), TEXT("box"), TEXT("repack")}, TEXT("default xatlas"))),
			Prop(TEXT("per_material"), FTeskuSchema::Bool(TEXT("xatlas/patchbuilder: each material slot gets its own 0..1 layout (default false: Retexture needs one shared layout)"))),
			Prop(TEXT("channel"), Channel),
		}, {}))
		.Handler(&TeskuUvTools::ModelUv).Undoable(true).Register();
	FTeskuCommandBuilder(TEXT("uv_check")).Group(Group)
		.Desc(TEXT("Check a UV layout the way Retexture and Auto PBR will before uploading (a model actor or a Static Mesh asset): every textured triangle finite and inside 0..1, no real overlap between triangles of one material (more than a millionth of the map shared), and no more than a thousandth of the surface collapsed to nothing in the map. Mirrored charts pass (Tesku's own generated meshes have them); mirrored_triangles only reports how many there are. Returns valid, the first problem, and coverage (share of the 0..1 tile the triangles use). Reads only."))
		.Params(FTeskuSchema::Object({Prop(TEXT("actor"), Actor), Prop(TEXT("asset_path"), Asset), Prop(TEXT("channel"), Channel)}, {}))
		.Handler(&TeskuUvTools::UvCheck).Undoable(false).Register();
}

// Hands the channel over as a flat list of element ids, three for each triangle, and lets the
// shared UV code read and write the coordinates through two callbacks. Only UVs change, not
// vertices or triangles. The answer is the number of islands flipped; above 0 the packing no
// longer holds, so both callers repack.
int32 TeskuUvTools::UnmirrorModelUvIslands(UE::Geometry::FDynamicMesh3& Mesh, int32 Channel)
{
	using namespace Tesku::Private::UvTools;
	// A missing channel counts as nothing to flip, not as an error.
	FDynamicMeshUVOverlay* Layer = Mesh.HasAttributes() ? Mesh.Attributes()->GetUVLayer(Channel) : nullptr;
	if (!Layer) { return 0; }
	TArray<int32> Corners;
	for (const int32 Tid : Mesh.TriangleIndices())
	{
		// A triangle without UVs has no valid element ids, so it must not enter the list.
		if (!Layer->IsSetTriangle(Tid)) { continue; }
		const FIndex3i Elements = Layer->GetTriangle(Tid);
		Corners.Append({Elements.A, Elements.B, Elements.C});
	}
	return TeskuUv::UnmirrorUvIslands(Corners, [Layer](int32 Id) { return Layer->GetElement(Id); }, [Layer](int32 Id, const FVector2f& Uv) { Layer->SetElement(Id, Uv); });
}

// Gives each material a layout over the full 0..1 tile. All layouts are worked out before the mesh
// is touched, so a failure leaves its UVs as they were. The answer 0 covers both fewer than two
// materials and a failed part; the caller tells an error apart by looking at OutErrors.
int32 TeskuUvTools::LayOutUvsPerMaterial(UE::Geometry::FDynamicMesh3& Mesh, int32 Channel, const FString& Method, TArray<FString>& OutErrors)
{
	using namespace Tesku::Private::UvTools;
	const bool bPatchBuilder = Method.Equals(TEXT("patchbuilder"), ESearchCase::IgnoreCase);
	// Keeps the materials in the order they are first met. Triangles 0, 1, 2 with ids 2, 0, 2 give
	// Order [2, 0] and ByMaterial[2] = [0, 2].
	TArray<int32> Order;
	TMap<int32, TArray<int32>> ByMaterial;
	for (const int32 Tid : Mesh.TriangleIndices())
	{
		const int32 Id = MaterialIdOf(Mesh, Tid);
		if (!ByMaterial.Contains(Id)) { Order.Add(Id); }
		ByMaterial.FindOrAdd(Id).Add(Tid);
	}
	// With one material a separate layout would equal a shared one, so the caller's normal path
	// does the work.
	if (Order.Num() < 2) { return 0; }
	TArray<FMaterialLayout> Layouts;
	for (const int32 Id : Order)
	{
		FMaterialLayout& Layout = Layouts.AddDefaulted_GetRef();
		if (!LayOutMaterial(Mesh, ByMaterial[Id], bPatchBuilder, OutErrors, Layout)) { return 0; }
	}
	if (!OutErrors.IsEmpty()) { return 0; }

	// The layer is used without a null test: the channel must exist already, which LayOutUvs makes
	// sure of before calling.
	FDynamicMeshUVOverlay* Layer = Mesh.Attributes()->GetUVLayer(Channel);
	// Drops the old elements and the triangles' links to them; every triangle is then set again,
	// since each belongs to exactly one layout.
	Layer->ClearElements();
	for (const FMaterialLayout& Layout : Layouts)
	{
		// Elements[i] is the overlay id of Layout.Uvs[i]. If the first layout has 10 UVs, they
		// take ids 0 to 9 and entry 0 of the second becomes 10, so materials never share an
		// element and their border is always a seam.
		TArray<int32> Elements;
		for (const FVector2f& Uv : Layout.Uvs) { Elements.Add(Layer->AppendElement(Uv)); }
		for (const TPair<int32, FIndex3i>& Triangle : Layout.Triangles)
		{
			const FIndex3i& E = Triangle.Value;
			Layer->SetTriangle(Triangle.Key, FIndex3i(Elements[E.A], Elements[E.B], Elements[E.C]), Mesh.GetTriangle(Triangle.Key));
		}
	}
	return Layouts.Num();
}

// The layout both targets share. It works only on its arguments, so it can run on a worker. After
// an error the mesh may be half changed, so callers pass a copy and discard it when OutErrors is
// not empty.
void TeskuUvTools::LayOutUvs(UE::Geometry::FDynamicMesh3& Mesh, const FUvLayoutRequest& Request, int32& OutChartsUnmirrored, int32& OutMaterialLayouts, TArray<FString>& OutErrors)
{
	using namespace Tesku::Private::UvTools;
	OutChartsUnmirrored = 0;
	OutMaterialLayouts = 0;
	// Renumbers vertices and triangles without gaps. It has to come first, because triangle ids
	// collected before it would no longer be valid.
	Mesh.CompactInPlace();
	// Adds layers up to the requested channel and never removes any: channel 2 on a mesh with one
	// layer makes three.
	if (UvLayerCount(Mesh) < Request.Channel + 1) { Keep(UE::Geometry::SetNumUVSetsOf(Mesh, Request.Channel + 1), OutErrors); }
	if (!OutErrors.IsEmpty()) { return; }

	const FString& Method = Request.Method;
	const bool bPatchBuilder = Method.Equals(TEXT("patchbuilder"), ESearchCase::IgnoreCase);
	// Box and repack ignore the per-material flag and always give one shared layout.
	if (Request.bPerMaterial && (bPatchBuilder || Method.Equals(TEXT("xatlas"), ESearchCase::IgnoreCase)))
	{
		OutMaterialLayouts = LayOutUvsPerMaterial(Mesh, Request.Channel, Method, OutErrors);
		// Returns when layouts were written or an error was met. A plain 0 goes on to the shared
		// layout below, so a mesh with one material still gets its UVs.
		if (OutMaterialLayouts > 0 || !OutErrors.IsEmpty()) { return; }
	}

	// Names are compared without regard to case. One that is neither box, repack nor patchbuilder
	// ends up with xatlas.
	if (Method.Equals(TEXT("box"), ESearchCase::IgnoreCase))
	{
		const UE::Geometry::FAxisAlignedBox3d Bounds = Mesh.GetBounds();
		// One scale from the largest side serves all axes, so the faces keep their relative
		// proportions: a model 250 units long gives 2.5. The lower limit of 1 unit gives 0.01,
		// which keeps the scale above zero for an empty or tiny mesh.
		const double Scale = FMath::Max(Bounds.IsEmpty() ? 0.0 : Bounds.MaxDim(), 1.0) * 0.01;
		const FTransform Box(FQuat::Identity, Bounds.IsEmpty() ? FVector::ZeroVector : Bounds.Center(), FVector(Scale));
		// The empty selection stands for the whole mesh. Opposite sides of the box project onto
		// the same area, so the repack that follows is what separates them.
		Keep(UE::Geometry::SetUVsFromBoxProjection(Mesh, Request.Channel, Box, FGeometryScriptMeshSelection(), 2), OutErrors);
		Repack(Mesh, Request.Channel, OutErrors);
	}
	else if (Method.Equals(TEXT("repack"), ESearchCase::IgnoreCase)) { Repack(Mesh, Request.Channel, OutErrors); }
	else { AutoLayout(Mesh, Request.Channel, bPatchBuilder, OutErrors); }
	if (!OutErrors.IsEmpty()) { return; }

	// Reached only without errors, since flipping islands of a failed layout would be pointless.
	// An error of the last repack is still left in OutErrors for the caller.
	OutChartsUnmirrored = UnmirrorModelUvIslands(Mesh, Request.Channel);
	if (OutChartsUnmirrored > 0) { Repack(Mesh, Request.Channel, OutErrors); }
}

// Turns a model's channel into the face list the UV check takes. bOutHasChannel separates a
// missing channel from one that no triangle uses; both give no faces, but UvCheck words them
// differently.
void TeskuUvTools::CollectModelUvFaces(const UDynamicMesh& Mesh, int32 Channel, bool& bOutHasChannel, TArray<FTeskuUvFace>& OutFaces)
{
	using namespace Tesku::Private::UvTools;
	bOutHasChannel = false;
	OutFaces.Reset();
	Mesh.ProcessMesh([&](const FDynamicMesh3& Read)
	{
		const FDynamicMeshUVOverlay* Layer = Read.HasAttributes() && Channel >= 0 ? Read.Attributes()->GetUVLayer(Channel) : nullptr;
		if (!Layer) { return; }
		bOutHasChannel = true;
		for (const int32 Tid : Read.TriangleIndices())
		{
			if (!Layer->IsSetTriangle(Tid)) { continue; }
			const FIndex3i E = Layer->GetTriangle(Tid);
			FTeskuUvFace Face = TeskuUv::FaceFromUvs(Layer->GetElement(E.A), Layer->GetElement(E.B), Layer->GetElement(E.C));
			// The group is the material id, because triangles of different materials may cover the
			// same part of the tile without counting as an overlap.
			Face.Group = MaterialIdOf(Read, Tid);
			Face.Face = Tid;
			Face.Area = 1.0;
			OutFaces.Add(Face);
		}
	});
}

// Checks that Geometry Script is there before anything relies on it, then branches: an asset takes
// its own path, a model goes through the recorded edit, which also handles undo.
FTeskuCommandResult TeskuUvTools::ModelUv(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::UvTools;
	if (TOptional<FTeskuError> Unavailable = TeskuModelling::CheckModellingAvailable()) { return MakeError(MoveTemp(*Unavailable)); }
	FString ActorRef;
	FString AssetPath;
	if (TOptional<FTeskuError> Bad = ReadTarget(Params, ActorRef, AssetPath)) { return MakeError(MoveTemp(*Bad)); }
	FUvLayoutRequest Request;
	Request.Method = FTeskuParams::Str(Params, TEXT("method"), TEXT("xatlas"));
	Request.Channel = FTeskuParams::Int(Params, TEXT("channel"), 0);
	Request.bPerMaterial = FTeskuParams::Bool(Params, TEXT("per_material"), false);
	if (!AssetPath.IsEmpty()) { return ModelUvOnAsset(AssetPath, Request); }

	TValueOrError<ADynamicMeshActor*, FTeskuError> Resolved = TeskuModelling::ResolveModel(ActorRef);
	if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
	ADynamicMeshActor* Model = Resolved.GetValue();
	// Laid out on a copy of the mesh on a job worker while the loop runs; the counts come back with it.
	UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
	// The engine loop runs during the wait, and garbage collection could otherwise take the debug
	// object before its errors are read.
	const TStrongObjectPtr<UGeometryScriptDebug> KeptDebug(Debug);
	const TSharedRef<TPair<int32, int32>, ESPMode::ThreadSafe> Counts = MakeShared<TPair<int32, int32>, ESPMode::ThreadSafe>(0, 0);
	// Request and Counts are captured by value, so the work does not depend on this function's
	// locals. It answers true in every case because it never looks at the progress object; errors
	// come back through OutErrors into Debug.
	const ETeskuModelEdit Outcome = TeskuModelling::EditModelOnWorker(Model->GetDynamicMeshComponent(),
		[Request, Counts](FDynamicMesh3& Mesh, FProgressCancel&, TArray<FString>& OutErrors)
		{
			LayOutUvs(Mesh, Request, Counts->Key, Counts->Value, OutErrors);
			return true;
		}, Debug);
	// Only these two outcomes are errors. Unchanged is reported like Changed, since a layout that
	// came out identical is still a valid answer.
	if (Outcome == ETeskuModelEdit::Cancelled) { return MakeError(FTeskuError::Cancelled()); }
	if (Outcome == ETeskuModelEdit::Failed) { return MakeError(LayoutFailed(Debug->FirstErrorText())); }
	const int32 Unmirrored = Counts->Key;
	const int32 Layouts = Counts->Value;
	TSharedPtr<FJsonObject> Json = TeskuModelling::ModelToJson(*Model);
	AddCounts(Json, Request.Method, Unmirrored, Layouts);
	return MakeValue(Json);
}

// A bad layout is a successful answer with valid set to false and the first problem named; errors
// are kept for a target that cannot be found or read, or a check that did not finish.
FTeskuCommandResult TeskuUvTools::UvCheck(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::UvTools;
	FString ActorRef;
	FString AssetPath;
	if (TOptional<FTeskuError> Bad = ReadTarget(Params, ActorRef, AssetPath)) { return MakeError(MoveTemp(*Bad)); }
	const int32 Channel = FTeskuParams::Int(Params, TEXT("channel"), 0);
	FString Target;
	bool bHasChannel = false;
	TArray<FTeskuUvFace> Faces;
	if (!AssetPath.IsEmpty())
	{
		TValueOrError<UStaticMesh*, FTeskuError> Loaded = TeskuModelling::LoadStaticMeshAsset(AssetPath);
		if (Loaded.HasError()) { return MakeError(MoveTemp(Loaded.GetError())); }
		const UStaticMesh* Asset = Loaded.GetValue();
		const FMeshDescription* Description = Asset->GetMeshDescription(0);
		if (!Description) { return MakeError(TeskuCommands::MakeError(TEXT("The Static Mesh has no source geometry to check."), TEXT("read_failed"))); }
		Target = Asset->GetName();
		// A missing channel is not an error here. It leaves the face list empty and becomes the
		// reported problem below.
		bHasChannel = Channel >= 0 && Channel < Asset->GetNumUVChannels(0);
		if (bHasChannel) { Faces = TeskuUv::CollectFaceUvs(*Description, Channel); }
	}
	else
	{
		TValueOrError<ADynamicMeshActor*, FTeskuError> Resolved = TeskuModelling::ResolveModel(ActorRef);
		if (Resolved.HasError()) { return MakeError(MoveTemp(Resolved.GetError())); }
		const ADynamicMeshActor* Model = Resolved.GetValue();
		Target = Model->GetActorLabel();
		CollectModelUvFaces(*Model->GetDynamicMeshComponent()->GetDynamicMesh(), Channel, bHasChannel, Faces);
	}

	FString Problem;
	// The faces are read here; the check itself runs on a job worker.
	const TSharedRef<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe> Checked = MakeShared<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe>(MoveTemp(Faces));
	if (!bHasChannel) { Problem = FString::Printf(TEXT("%s has no UV channel %d."), *Target, Channel); }
	else if (Checked->IsEmpty()) { Problem = FString::Printf(TEXT("%s has no textured triangles."), *Target); }
	else
	{
		TValueOrError<FString, FTeskuError> Answer = TeskuUv::ValidateUvsOnWorker(Checked);
		// An error means that the check itself did not complete; what it found wrong with the UVs
		// comes back as the text, empty when nothing is wrong.
		if (Answer.HasError()) { return MakeError(Answer.StealError()); }
		Problem = Answer.StealValue();
	}
	int32 Mirrored = 0;
	double Covered = 0.0;
	for (const FTeskuUvFace& Face : *Checked)
	{
		// The sign gives the winding in the map: below zero the triangle is mirrored. Mirrored
		// triangles are counted but do not affect valid, which depends on Problem alone.
		const double Area = TeskuUv::SignedArea(Face);
		Mirrored += Area >= 0.0 ? 0 : 1;
		// A face without a finite area is reported by the check; it adds nothing to the share used.
		Covered += FMath::IsFinite(Area) ? FMath::Abs(Area) : 0.0;
	}
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("target"), Target);
	Json->SetNumberField(TEXT("channel"), Channel);
	Json->SetBoolField(TEXT("valid"), Problem.IsEmpty());
	Json->SetStringField(TEXT("problem"), Problem);
	Json->SetNumberField(TEXT("triangles"), Checked->Num());
	Json->SetNumberField(TEXT("mirrored_triangles"), Mirrored);
	// Overlapping triangles can add up to more than the tile, so the sum is capped at 1 and then
	// rounded to three decimals: 0.73456 becomes 734.56, then 735.06 with the half added, and
	// 0.735 after the floor.
	Json->SetNumberField(TEXT("coverage"), FMath::FloorToDouble(FMath::Min(Covered, 1.0) * 1000.0 + 0.5) / 1000.0);
	return MakeValue(Json);
}
