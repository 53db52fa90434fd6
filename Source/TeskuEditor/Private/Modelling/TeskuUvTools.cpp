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
#include "Modelling/TeskuModelling.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::UvTools
{
	using UE::Geometry::FDynamicMesh3;
	using UE::Geometry::FDynamicMeshUVOverlay;
	using UE::Geometry::FIndex3i;

	const TCHAR* const Group = TEXT("unreal.modelling");

	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	FGeometryScriptRepackUVsOptions PackOptions()
	{
		FGeometryScriptRepackUVsOptions Options;
		Options.TargetImageWidth = 512;
		Options.bOptimizeIslandRotation = true;
		return Options;
	}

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

	void AutoLayout(UDynamicMesh& Mesh, int32 Channel, bool bPatchBuilder, UGeometryScriptDebug* Debug)
	{
		if (bPatchBuilder)
		{
			UGeometryScriptLibrary_MeshUVFunctions::AutoGeneratePatchBuilderMeshUVs(&Mesh, Channel, PatchOptions(), Debug);
			return;
		}
		FGeometryScriptXAtlasOptions Options;
		Options.MaxIterations = 2;
		UGeometryScriptLibrary_MeshUVFunctions::AutoGenerateXAtlasMeshUVs(&Mesh, Channel, Options, Debug);
	}

	void Repack(UDynamicMesh& Mesh, int32 Channel, UGeometryScriptDebug* Debug)
	{
		UGeometryScriptLibrary_MeshUVFunctions::RepackMeshUVs(&Mesh, Channel, PackOptions(), Debug);
	}

	int32 UvLayerCount(const UDynamicMesh& Mesh)
	{
		int32 Layers = 0;
		Mesh.ProcessMesh([&Layers](const FDynamicMesh3& Read) { Layers = Read.HasAttributes() ? Read.Attributes()->NumUVLayers() : 0; });
		return Layers;
	}

	int32 MaterialIdOf(const FDynamicMesh3& Mesh, int32 Tid)
	{
		const UE::Geometry::FDynamicMeshMaterialAttribute* Ids = Mesh.HasAttributes() ? Mesh.Attributes()->GetMaterialID() : nullptr;
		return Ids ? Ids->GetValue(Tid) : 0;
	}

	/** One material's layout, ready to be written into the mesh it came from. */
	struct FMaterialLayout
	{
		TArray<FVector2f> Uvs;
		/** Source triangle, then its three indices into Uvs. */
		TArray<TPair<int32, FIndex3i>> Triangles;
	};

	/** Lays out the triangles of one material as a mesh of their own; false when it cannot be built or laid out. */
	bool LayOutMaterial(const FDynamicMesh3& Source, const TArray<int32>& Triangles, bool bPatchBuilder, UGeometryScriptDebug* Debug, FMaterialLayout& Out)
	{
		UDynamicMesh* Part = NewObject<UDynamicMesh>(GetTransientPackage());
		TArray<int32> Made;
		bool bBuilt = true;
		Part->EditMesh([&](FDynamicMesh3& Edit)
		{
			TMap<int32, int32> VertexOf;
			for (const int32 Tid : Triangles)
			{
				const FIndex3i T = Source.GetTriangle(Tid);
				FIndex3i Corners;
				for (int32 Corner = 0; Corner < 3 && bBuilt; ++Corner)
				{
					const int32* Found = VertexOf.Find(T[Corner]);
					Corners[Corner] = Found ? *Found : VertexOf.Add(T[Corner], Edit.AppendVertex(Source.GetVertex(T[Corner])));
				}
				const int32 New = Edit.AppendTriangle(Corners, 0);
				if (New < 0) { bBuilt = false; return; }
				Made.Add(New);
			}
			Edit.EnableAttributes();
			Edit.Attributes()->SetNumUVLayers(1);
		}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
		if (!bBuilt) { return false; }

		AutoLayout(*Part, 0, bPatchBuilder, Debug);
		if (TeskuUvTools::UnmirrorModelUvIslands(*Part, 0) > 0) { Repack(*Part, 0, Debug); }

		bool bComplete = true;
		Part->ProcessMesh([&](const FDynamicMesh3& Read)
		{
			const FDynamicMeshUVOverlay* Layer = Read.HasAttributes() ? Read.Attributes()->GetUVLayer(0) : nullptr;
			TMap<int32, int32> EntryOf;
			for (int32 Index = 0; Index < Made.Num() && bComplete; ++Index)
			{
				if (!Layer || !Layer->IsSetTriangle(Made[Index])) { bComplete = false; break; }
				const FIndex3i Elements = Layer->GetTriangle(Made[Index]);
				FIndex3i Entries;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const int32* Found = EntryOf.Find(Elements[Corner]);
					Entries[Corner] = Found ? *Found : EntryOf.Add(Elements[Corner], Out.Uvs.Add(Layer->GetElement(Elements[Corner])));
				}
				Out.Triangles.Add(TPair<int32, FIndex3i>(Triangles[Index], Entries));
			}
		});
		return bComplete;
	}

	/** Exactly one of actor and asset_path, or the error the caller answers. */
	TOptional<FTeskuError> ReadTarget(const TSharedPtr<FJsonObject>& Params, FString& OutActor, FString& OutAsset)
	{
		OutActor = FTeskuParams::Str(Params, TEXT("actor"), FString());
		OutAsset = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
		if (OutActor.IsEmpty() == OutAsset.IsEmpty()) { return TeskuCommands::MakeInvalidParams(TEXT("Give actor or asset_path.")); }
		return {};
	}

	FTeskuError LayoutFailed(const UGeometryScriptDebug& Debug)
	{
		const FString Reason = Debug.FirstErrorText();
		return TeskuCommands::MakeError(FString::Printf(TEXT("The UV layout failed: %s"), Reason.IsEmpty() ? TEXT("the operation reported an error") : *Reason),
			TEXT("operation_failed"));
	}

	void AddCounts(const TSharedPtr<FJsonObject>& Json, const FString& Method, int32 Unmirrored, int32 Layouts)
	{
		Json->SetStringField(TEXT("method"), Method);
		Json->SetNumberField(TEXT("charts_unmirrored"), Unmirrored);
		Json->SetNumberField(TEXT("material_layouts"), Layouts);
	}

	FTeskuCommandResult ModelUvOnAsset(const FString& AssetPath, const TeskuUvTools::FUvLayoutRequest& Request)
	{
		TValueOrError<UStaticMesh*, FTeskuError> Loaded = TeskuModelling::LoadStaticMeshAsset(AssetPath);
		if (Loaded.HasError()) { return MakeError(MoveTemp(Loaded.GetError())); }
		UStaticMesh* Asset = Loaded.GetValue();
		if (TOptional<FTeskuError> ReadOnly = TeskuModelling::CheckWritable(*Asset)) { return MakeError(MoveTemp(*ReadOnly)); }

		UDynamicMesh* Copy = NewObject<UDynamicMesh>(GetTransientPackage());
		EGeometryScriptOutcomePins Outcome = EGeometryScriptOutcomePins::Failure;
		FGeometryScriptCopyMeshFromAssetOptions ReadOptions;
		ReadOptions.bApplyBuildSettings = true;
		ReadOptions.bRequestTangents = true;
		ReadOptions.bIgnoreRemoveDegenerates = true;
		ReadOptions.bUseBuildScale = true;
		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Asset, Copy, ReadOptions, FGeometryScriptMeshReadLOD(), Outcome, true);
		if (Outcome != EGeometryScriptOutcomePins::Success)
		{
			return MakeError(TeskuCommands::MakeError(TEXT("The Static Mesh's source geometry could not be read."), TEXT("read_failed")));
		}

		// The copy is transient: a failed layout leaves the asset as it was.
		UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
		int32 Unmirrored = 0;
		int32 Layouts = 0;
		TeskuUvTools::LayOutUvs(*Copy, Request, Unmirrored, Layouts, Debug);
		if (Debug->HasErrors()) { return MakeError(LayoutFailed(*Debug)); }

		Asset->Modify();
		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshToStaticMesh(Copy, Asset, FGeometryScriptCopyMeshToAssetOptions(), FGeometryScriptMeshWriteLOD(), Outcome, true);
		if (Outcome != EGeometryScriptOutcomePins::Success)
		{
			return MakeError(TeskuCommands::MakeError(TEXT("The new UVs could not be written to the Static Mesh."), TEXT("write_failed")));
		}
		Asset->MarkPackageDirty();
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
	const TSharedPtr<FJsonObject> Channel = FTeskuSchema::Integer(TEXT("UV channel, default 0"), 0, 7);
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

int32 TeskuUvTools::UnmirrorModelUvIslands(UDynamicMesh& Mesh, int32 Channel)
{
	using namespace Tesku::Private::UvTools;
	int32 Flipped = 0;
	Mesh.EditMesh([&](FDynamicMesh3& Edit)
	{
		FDynamicMeshUVOverlay* Layer = Edit.HasAttributes() ? Edit.Attributes()->GetUVLayer(Channel) : nullptr;
		if (!Layer) { return; }
		TArray<int32> Corners;
		for (const int32 Tid : Edit.TriangleIndices())
		{
			if (!Layer->IsSetTriangle(Tid)) { continue; }
			const FIndex3i Elements = Layer->GetTriangle(Tid);
			Corners.Append({Elements.A, Elements.B, Elements.C});
		}
		Flipped = TeskuUv::UnmirrorUvIslands(Corners, [Layer](int32 Id) { return Layer->GetElement(Id); },
			[Layer](int32 Id, const FVector2f& Uv) { Layer->SetElement(Id, Uv); });
	}, EDynamicMeshChangeType::AttributeEdit, EDynamicMeshAttributeChangeFlags::UVs);
	return Flipped;
}

int32 TeskuUvTools::LayOutUvsPerMaterial(UDynamicMesh& Mesh, int32 Channel, const FString& Method, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::UvTools;
	const bool bPatchBuilder = Method.Equals(TEXT("patchbuilder"), ESearchCase::IgnoreCase);
	TArray<int32> Order;
	TMap<int32, TArray<int32>> ByMaterial;
	TArray<FMaterialLayout> Layouts;
	bool bLaidOut = true;
	Mesh.ProcessMesh([&](const FDynamicMesh3& Read)
	{
		for (const int32 Tid : Read.TriangleIndices())
		{
			const int32 Id = MaterialIdOf(Read, Tid);
			if (!ByMaterial.Contains(Id)) { Order.Add(Id); }
			ByMaterial.FindOrAdd(Id).Add(Tid);
		}
		if (Order.Num() < 2) { return; }
		for (const int32 Id : Order)
		{
			FMaterialLayout& Layout = Layouts.AddDefaulted_GetRef();
			if (!LayOutMaterial(Read, ByMaterial[Id], bPatchBuilder, Debug, Layout)) { bLaidOut = false; return; }
		}
	});
	if (Order.Num() < 2 || !bLaidOut || (Debug && Debug->HasErrors())) { return 0; }

	Mesh.EditMesh([&](FDynamicMesh3& Edit)
	{
		FDynamicMeshUVOverlay* Layer = Edit.Attributes()->GetUVLayer(Channel);
		Layer->ClearElements();
		for (const FMaterialLayout& Layout : Layouts)
		{
			TArray<int32> Elements;
			for (const FVector2f& Uv : Layout.Uvs) { Elements.Add(Layer->AppendElement(Uv)); }
			for (const TPair<int32, FIndex3i>& Triangle : Layout.Triangles)
			{
				const FIndex3i& E = Triangle.Value;
				Layer->SetTriangle(Triangle.Key, FIndex3i(Elements[E.A], Elements[E.B], Elements[E.C]), Edit.GetTriangle(Triangle.Key));
			}
		}
	}, EDynamicMeshChangeType::AttributeEdit, EDynamicMeshAttributeChangeFlags::UVs);
	return Layouts.Num();
}

void TeskuUvTools::LayOutUvs(UDynamicMesh& Mesh, const FUvLayoutRequest& Request, int32& OutChartsUnmirrored, int32& OutMaterialLayouts, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::UvTools;
	OutChartsUnmirrored = 0;
	OutMaterialLayouts = 0;
	Mesh.EditMesh([](FDynamicMesh3& Edit) { Edit.CompactInPlace(); }, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	if (UvLayerCount(Mesh) < Request.Channel + 1) { UGeometryScriptLibrary_MeshUVFunctions::SetNumUVSets(&Mesh, Request.Channel + 1, Debug); }
	if (Debug && Debug->HasErrors()) { return; }

	const FString& Method = Request.Method;
	const bool bPatchBuilder = Method.Equals(TEXT("patchbuilder"), ESearchCase::IgnoreCase);
	if (Request.bPerMaterial && (bPatchBuilder || Method.Equals(TEXT("xatlas"), ESearchCase::IgnoreCase)))
	{
		OutMaterialLayouts = LayOutUvsPerMaterial(Mesh, Request.Channel, Method, Debug);
		if (OutMaterialLayouts > 0 || (Debug && Debug->HasErrors())) { return; }
	}

	if (Method.Equals(TEXT("box"), ESearchCase::IgnoreCase))
	{
		UE::Geometry::FAxisAlignedBox3d Bounds;
		Mesh.ProcessMesh([&Bounds](const FDynamicMesh3& Read) { Bounds = Read.GetBounds(); });
		const double Scale = FMath::Max(Bounds.IsEmpty() ? 0.0 : Bounds.MaxDim(), 1.0) * 0.01;
		const FTransform Box(FQuat::Identity, Bounds.IsEmpty() ? FVector::ZeroVector : Bounds.Center(), FVector(Scale));
		UGeometryScriptLibrary_MeshUVFunctions::SetMeshUVsFromBoxProjection(&Mesh, Request.Channel, Box, FGeometryScriptMeshSelection(), 2, Debug);
		Repack(Mesh, Request.Channel, Debug);
	}
	else if (Method.Equals(TEXT("repack"), ESearchCase::IgnoreCase)) { Repack(Mesh, Request.Channel, Debug); }
	else { AutoLayout(Mesh, Request.Channel, bPatchBuilder, Debug); }
	if (Debug && Debug->HasErrors()) { return; }

	OutChartsUnmirrored = UnmirrorModelUvIslands(Mesh, Request.Channel);
	if (OutChartsUnmirrored > 0) { Repack(Mesh, Request.Channel, Debug); }
}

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
			Face.Group = MaterialIdOf(Read, Tid);
			Face.Face = Tid;
			Face.Area = 1.0;
			OutFaces.Add(Face);
		}
	});
}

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
	UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
	int32 Unmirrored = 0;
	int32 Layouts = 0;
	const ETeskuModelEdit Outcome = TeskuModelling::EditModelWithUndo(Model->GetDynamicMeshComponent(),
		[&](UDynamicMesh& Mesh) { LayOutUvs(Mesh, Request, Unmirrored, Layouts, Debug); }, Debug);
	if (Outcome == ETeskuModelEdit::Failed) { return MakeError(LayoutFailed(*Debug)); }
	TSharedPtr<FJsonObject> Json = TeskuModelling::ModelToJson(*Model);
	AddCounts(Json, Request.Method, Unmirrored, Layouts);
	return MakeValue(Json);
}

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
		if (Answer.HasError()) { return MakeError(Answer.StealError()); }
		Problem = Answer.StealValue();
	}
	int32 Mirrored = 0;
	double Covered = 0.0;
	for (const FTeskuUvFace& Face : *Checked)
	{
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
	Json->SetNumberField(TEXT("coverage"), FMath::FloorToDouble(FMath::Min(Covered, 1.0) * 1000.0 + 0.5) / 1000.0);
	return MakeValue(Json);
}
