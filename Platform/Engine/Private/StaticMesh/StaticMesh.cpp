#include "Engine/StaticMesh.h"

#include <atomic>

#include "EditorFramework/AssetImportData.h"
#include "Engine/AssetUserData.h"
#include "Engine/StaticMeshSocket.h"
#include "EngineLog.h"
#include "Materials/MaterialInterface.h"
#include "MeshDescription.h"
#include "PhysicsEngine/BodySetup.h"
#include "Serialization/BulkDataDecoding.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include "CoreGlobals.h"
#include "HAL/IConsoleManager.h"
#include "Misc/ITransaction.h"
#include "StaticMesh/SharedMeshDescription.h"
#include "StaticMesh/StaticMeshAsyncBuild.h"
#include "StaticMesh/StaticMeshBuild.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshCompiler.h"
#include "Testing/PhysicsTesting.h"
#include "UObject/PropertyTable.h"
#include "UObject/SavePackage.h"

IMPLEMENT_STRUCT(FMeshBuildSettings, TEXT("/Script/Engine"),
	Struct.Property(TEXT("bRecomputeNormals"), &ThisStruct::bRecomputeNormals);
	Struct.Property(TEXT("bRecomputeTangents"), &ThisStruct::bRecomputeTangents);
	Struct.Property(TEXT("bUseMikkTSpace"), &ThisStruct::bUseMikkTSpace);
	Struct.Property(TEXT("bComputeWeightedNormals"), &ThisStruct::bComputeWeightedNormals);
	Struct.Property(TEXT("bRemoveDegenerates"), &ThisStruct::bRemoveDegenerates);
	Struct.Property(TEXT("bUseHighPrecisionTangentBasis"), &ThisStruct::bUseHighPrecisionTangentBasis);
	Struct.Property(TEXT("bUseFullPrecisionUVs"), &ThisStruct::bUseFullPrecisionUVs);
	Struct.Property(TEXT("bGenerateLightmapUVs"), &ThisStruct::bGenerateLightmapUVs);
	Struct.Property(TEXT("SrcLightmapIndex"), &ThisStruct::SrcLightmapIndex);
	Struct.Property(TEXT("DstLightmapIndex"), &ThisStruct::DstLightmapIndex);
	Struct.Property(TEXT("MinLightmapResolution"), &ThisStruct::MinLightmapResolution);
	Struct.Property(TEXT("BuildScale3D"), &ThisStruct::BuildScale3D);
	Struct.Property(TEXT("DistanceFieldResolutionScale"), &ThisStruct::DistanceFieldResolutionScale);
)

IMPLEMENT_STRUCT(FMeshReductionSettings, TEXT("/Script/Engine"),
	Struct.Property(TEXT("PercentTriangles"), &ThisStruct::PercentTriangles);
	Struct.Property(TEXT("PercentVertices"), &ThisStruct::PercentVertices);
	Struct.Property(TEXT("MaxDeviation"), &ThisStruct::MaxDeviation);
	Struct.Property(TEXT("PixelError"), &ThisStruct::PixelError);
	Struct.Property(TEXT("WeldingThreshold"), &ThisStruct::WeldingThreshold);
	Struct.Property(TEXT("HardAngleThreshold"), &ThisStruct::HardAngleThreshold);
	Struct.Property(TEXT("BaseLODModel"), &ThisStruct::BaseLODModel);
	Struct.Property(TEXT("bRecalculateNormals"), &ThisStruct::bRecalculateNormals);
)

IMPLEMENT_STRUCT(FStaticMeshSourceModel, TEXT("/Script/Engine"),
	Struct.Property(TEXT("BuildSettings"), &ThisStruct::BuildSettings);
	Struct.Property(TEXT("ReductionSettings"), &ThisStruct::ReductionSettings);
	Struct.Property(TEXT("ScreenSize"), &ThisStruct::ScreenSize);
	Struct.Property(TEXT("SourceImportFilename"), &ThisStruct::SourceImportFilename);
	Struct.Property(TEXT("MeshDescriptionBulkData"), &ThisStruct::MeshDescriptionBulkData);
)

IMPLEMENT_STRUCT(FStaticMaterial, TEXT("/Script/Engine"),
	Struct.Property(TEXT("MaterialInterface"), &ThisStruct::MaterialInterface);
	Struct.Property(TEXT("MaterialSlotName"), &ThisStruct::MaterialSlotName);
	Struct.Property(TEXT("ImportedMaterialSlotName"), &ThisStruct::ImportedMaterialSlotName);
)

IMPLEMENT_STRUCT(FMeshSectionInfo, TEXT("/Script/Engine"),
	Struct.Property(TEXT("MaterialIndex"), &ThisStruct::MaterialIndex);
	Struct.Property(TEXT("bEnableCollision"), &ThisStruct::bEnableCollision);
	Struct.Property(TEXT("bCastShadow"), &ThisStruct::bCastShadow);
	Struct.Property(TEXT("bVisibleInRayTracing"), &ThisStruct::bVisibleInRayTracing);
	Struct.Property(TEXT("bForceOpaque"), &ThisStruct::bForceOpaque);
)

IMPLEMENT_STRUCT(FMeshSectionInfoMap, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Map"), &ThisStruct::Map);
)

IMPLEMENT_STRUCT(FMeshNaniteSettings, TEXT("/Script/Engine"),
	Struct.Property(TEXT("bEnabled"), &ThisStruct::bEnabled);
	Struct.Property(TEXT("bPreserveArea"), &ThisStruct::bPreserveArea);
	Struct.Property(TEXT("bExplicitTangents"), &ThisStruct::bExplicitTangents);
	Struct.Property(TEXT("PositionPrecision"), &ThisStruct::PositionPrecision);
	Struct.Property(TEXT("KeepPercentTriangles"), &ThisStruct::KeepPercentTriangles);
	Struct.Property(TEXT("TrimRelativeError"), &ThisStruct::TrimRelativeError);
	Struct.Property(TEXT("FallbackPercentTriangles"), &ThisStruct::FallbackPercentTriangles);
	Struct.Property(TEXT("FallbackRelativeError"), &ThisStruct::FallbackRelativeError);
)

struct FStaticMeshTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<UStaticMesh>& Class)
	{
		Class.Property(TEXT("SourceModels"), &UStaticMesh::SourceModels);
		Class.Property(TEXT("StaticMaterials"), &UStaticMesh::StaticMaterials, CPF_Edit);
		Class.Property(TEXT("SectionInfoMap"), &UStaticMesh::SectionInfoMap);
		Class.Property(TEXT("OriginalSectionInfoMap"), &UStaticMesh::OriginalSectionInfoMap);
		Class.Property(TEXT("ExtendedBounds"), &UStaticMesh::ExtendedBounds);
		Class.Property(TEXT("LightMapResolution"), &UStaticMesh::LightMapResolution, CPF_Edit);
		Class.Property(TEXT("LightMapCoordinateIndex"), &UStaticMesh::LightMapCoordinateIndex, CPF_Edit);
		Class.Property(TEXT("BodySetup"), &UStaticMesh::BodySetup);
	}
};

IMPLEMENT_CLASS(UStaticMesh,
	FStaticMeshTable::Fill(Class);
	Class.Property(TEXT("bHasNavigationData"), &ThisClass::bHasNavigationData, CPF_Edit);
	Class.Property(TEXT("bCustomizedCollision"), &ThisClass::bCustomizedCollision);
	Class.Property(TEXT("bSupportPhysicalMaterialMasks"), &ThisClass::bSupportPhysicalMaterialMasks, CPF_Edit);
	Class.Property(TEXT("NaniteSettings"), &ThisClass::NaniteSettings, CPF_Edit);
	Class.Property(TEXT("bAllowCPUAccess"), &ThisClass::bAllowCPUAccess, CPF_Edit);
	Class.Property(TEXT("MinLOD"), &ThisClass::MinLOD, CPF_Edit);
	Class.Property(TEXT("AssetImportData"), &ThisClass::AssetImportData);
	Class.Property(TEXT("Sockets"), &ThisClass::Sockets, CPF_Edit);
	Class.Property(TEXT("AssetUserData"), &ThisClass::AssetUserData, CPF_Edit);
)

UStaticMesh::~UStaticMesh()
{
	DropAsyncBuild();
}

void UStaticMesh::BumpMeshRevision()
{
	static std::atomic<uint64> LastRevision{0};
	MeshRevision = ++LastRevision;
}

void UStaticMesh::PostInitProperties()
{
	Super::PostInitProperties();
	BumpMeshRevision();
	if (!HasAnyFlags(RF_ClassDefaultObject | RF_NeedLoad | RF_WasLoaded) && !AssetImportData)
	{
		// Made with the mesh like a default subobject, so copies and loads fill it rather than make a second.
		AssetImportData = NewObject<UAssetImportData>(this, FName(TEXT("AssetImportData")), RF_DefaultSubObject | (GetFlags() & RF_Transactional));
	}
}

void UStaticMesh::PostLoad()
{
	Super::PostLoad();
	BumpMeshRevision();
	Sockets.RemoveAll([](const UStaticMeshSocket* Socket) { return Socket == nullptr; });
	AssetUserData.RemoveAll([](const UAssetUserData* Data) { return Data == nullptr; });
	// The built data are not stored: they are made again from the committed descriptions.
	Build(true);
	// What a worker decoded for a LOD the build did not read is not kept beside its bytes.
	for (const FStaticMeshSourceModel& Model : SourceModels) { (void)Model.MeshDescriptionBulkData.TakeDecoded(); }
}

void UStaticMesh::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	Super::PostEditChangeProperty(PropertyChangedEvent);
	// A mesh without source models has nothing to build from; its state is left as it is.
	if (!SourceModels.IsEmpty()) { Build(true); }
}

bool UStaticMesh::Modify(bool bAlwaysMarkDirty)
{
	if (GUndo && HasAnyFlags(RF_Transactional)) { WaitForBuild(); }
	return Super::Modify(bAlwaysMarkDirty);
}

void UStaticMesh::PreSave(FObjectPreSaveContext ObjectSaveContext)
{
	Super::PreSave(ObjectSaveContext);
	// The bounds and section maps a build makes are saved with the mesh.
	WaitForBuild();
}

void UStaticMesh::PreEditUndo()
{
	Super::PreEditUndo();
	// The state comes back from the record, and the undo builds the mesh again from it.
	DropAsyncBuild();
}

void UStaticMesh::BeginDestroy()
{
	DropAsyncBuild();
	Super::BeginDestroy();
}

void UStaticMesh::PostEditUndo()
{
	Super::PostEditUndo();
	MeshDescriptions.Reset();
	BumpMeshRevision();
	Build(true);
}

// Source models and descriptions

FStaticMeshSourceModel& UStaticMesh::AddSourceModel()
{
	FStaticMeshSourceModel& Model = SourceModels.AddDefaulted_GetRef();
	const int32 Index = SourceModels.Num() - 1;
	// Each further LOD is shown from half the previous screen size, as new LODs are in the editor.
	if (Index > 0) { Model.ScreenSize = SourceModels[Index - 1].ScreenSize * 0.5f; }
	return Model;
}

void UStaticMesh::SetNumSourceModels(int32 Num)
{
	Num = FMath::Max(Num, 0);
	while (SourceModels.Num() < Num) { AddSourceModel(); }
	if (SourceModels.Num() > Num) { SourceModels.SetNum(Num); }
	if (MeshDescriptions.Num() > Num) { MeshDescriptions.SetNum(Num); }
	BumpMeshRevision();
}

bool UStaticMesh::IsSourceModelValid(int32 Index) const
{
	return SourceModels.IsValidIndex(Index) && IsMeshDescriptionValid(Index);
}

FMeshDescription* UStaticMesh::CreateMeshDescription(int32 LodIndex)
{
	FMeshDescription Empty;
	FStaticMeshAttributes(Empty).Register();
	return CreateMeshDescription(LodIndex, MoveTemp(Empty));
}

FMeshDescription* UStaticMesh::CreateMeshDescription(int32 LodIndex, FMeshDescription MeshDescription)
{
	if (LodIndex < 0) { return nullptr; }
	while (SourceModels.Num() <= LodIndex) { AddSourceModel(); }
	if (MeshDescriptions.Num() <= LodIndex) { MeshDescriptions.SetNum(LodIndex + 1); }
	// A new cell: what a snapshot or the committed bytes of the old description hold stays as it was.
	MeshDescriptions[LodIndex] = MakeShared<UE::Engine::Private::FSharedMeshDescription>(MoveTemp(MeshDescription));
	BumpMeshRevision();
	return &MeshDescriptions[LodIndex]->Edit();
}

namespace
{
	/** Reads a committed description's bytes; false when they are damaged. */
	bool DecodeMeshDescription(const TArray<uint8>& Bytes, FMeshDescription& OutDescription)
	{
		FMemoryReader Reader(Bytes, true);
		Reader.SetMaxSerializeSize(MAX_int32);
		OutDescription.Serialize(Reader);
		return !Reader.IsError();
	}

	/** A description a large load decoded on a worker, for the mesh whose bulk data it came with. */
	class FDecodedMeshDescription final : public FBulkDataDecoded
	{
	public:
		FMeshDescription Description;
	};

	[[maybe_unused]] const bool bMeshDescriptionDecoderRegistered = []() {
		UE::CoreUObject::RegisterBulkDataDecoder([](const TArray<uint8>& Bytes) -> TSharedPtr<FBulkDataDecoded> {
			// Other bytes fail at the stream's first numbers, before anything is made.
			TSharedRef<FDecodedMeshDescription> Decoded = MakeShared<FDecodedMeshDescription>();
			if (!DecodeMeshDescription(Bytes, Decoded->Description)) { return nullptr; }
			return Decoded;
		});
		return true;
	}();
}

UE::Engine::Private::FSharedMeshDescription* UStaticMesh::FindMeshDescription(int32 LodIndex) const
{
	if (!SourceModels.IsValidIndex(LodIndex)) { return nullptr; }
	if (MeshDescriptions.IsValidIndex(LodIndex) && MeshDescriptions[LodIndex].IsValid()) { return MeshDescriptions[LodIndex].Get(); }
	const FByteBulkData& Bulk = SourceModels[LodIndex].MeshDescriptionBulkData;
	const TSharedPtr<FBulkDataDecoded> Decoded = Bulk.TakeDecoded();
	FDecodedMeshDescription* Ready = Decoded.IsUnique() ? dynamic_cast<FDecodedMeshDescription*>(Decoded.Get()) : nullptr;
	FMeshDescription Description;
	if (Ready) { Description = MoveTemp(Ready->Description); }
	else
	{
		const TSharedPtr<const TArray<uint8>> Bytes = Bulk.GetShared();
		if (!Bytes.IsValid()) { return nullptr; }
		if (!DecodeMeshDescription(*Bytes, Description))
		{
			UE_LOG(LogStaticMesh, Error, TEXT("%s: the mesh description of LOD %d is damaged and was not read"), *GetPathName(), LodIndex);
			return nullptr;
		}
	}
	if (MeshDescriptions.Num() <= LodIndex) { MeshDescriptions.SetNum(LodIndex + 1); }
	MeshDescriptions[LodIndex] = MakeShared<UE::Engine::Private::FSharedMeshDescription>(MoveTemp(Description));
	return MeshDescriptions[LodIndex].Get();
}

FMeshDescription* UStaticMesh::GetMeshDescription(int32 LodIndex) const
{
	// The caller may change the description, which makes a build still running on it stale: it is
	// stopped, and its end (a stage away) waited for, so that it lets go of the description and no copy
	// of a large one is made. Off the game thread a build cannot be stopped and is waited for.
	if (IsInGameThread())
	{
		const_cast<UStaticMesh*>(this)->StopAsyncBuild();
		if (StoppedBuild) { StoppedBuild->Done.Wait(); }
	}
	else { WaitForBuild(); }
	UE::Engine::Private::FSharedMeshDescription* Shared = FindMeshDescription(LodIndex);
	return Shared ? &Shared->Edit() : nullptr;
}

TSharedPtr<const FMeshDescription> UE::Engine::StaticMeshes::ShareMeshDescription(const UStaticMesh& Mesh, int32 LodIndex)
{
	check(IsInGameThread());
	// After a stopped build nothing runs on the description, and the mesh is not built for a share of it.
	if (Mesh.PendingBuild) { Mesh.WaitForBuild(); }
	const UE::Engine::Private::FSharedMeshDescription* Shared = Mesh.FindMeshDescription(LodIndex);
	return Shared ? TSharedPtr<const FMeshDescription>(Shared->Snapshot()) : nullptr;
}

bool UStaticMesh::IsMeshDescriptionValid(int32 LodIndex) const
{
	if (!SourceModels.IsValidIndex(LodIndex)) { return false; }
	return (MeshDescriptions.IsValidIndex(LodIndex) && MeshDescriptions[LodIndex].IsValid()) || !SourceModels[LodIndex].MeshDescriptionBulkData.IsEmpty();
}

namespace
{
	/** Writes the description into a saving archive; saving only reads it. */
	bool SaveMeshDescription(const FMeshDescription& Description, FArchive& Ar)
	{
		const_cast<FMeshDescription&>(Description).Serialize(Ar);
		return !Ar.IsError();
	}
}

void UStaticMesh::CommitMeshDescription(int32 LodIndex, const FCommitMeshDescriptionParams& Params)
{
	if (!SourceModels.IsValidIndex(LodIndex)) { return; }
	// A build still running read the description as it was before this commit.
	if (IsInGameThread()) { StopAsyncBuild(); }
	FindMeshDescription(LodIndex);
	const TSharedPtr<UE::Engine::Private::FSharedMeshDescription> Shared = MeshDescriptions.IsValidIndex(LodIndex) ? MeshDescriptions[LodIndex] : nullptr;
	if (!Shared)
	{
		SourceModels[LodIndex].MeshDescriptionBulkData.Reset();
	}
	else
	{
		// The description is kept and the stored copy is made once, when a save, a copy or an undo
		// record needs it: an import commits a mesh several times before it is saved. A save on a
		// worker writes from a snapshot, so the mesh may change while the file is written.
		SourceModels[LodIndex].MeshDescriptionBulkData.SetPending(
			[Shared](FArchive& Ar) { return SaveMeshDescription(Shared->Read(), Ar); },
			[Shared]() -> FByteBulkData::FProducer {
				const TSharedRef<const FMeshDescription> Snapshot = Shared->Snapshot();
				return [Snapshot](FArchive& Ar) { return SaveMeshDescription(*Snapshot, Ar); };
			});
	}
	if (Params.bMarkPackageDirty) { MarkPackageDirty(); }
	BumpMeshRevision();
}

void UStaticMesh::ClearMeshDescription(int32 LodIndex)
{
	if (MeshDescriptions.IsValidIndex(LodIndex)) { MeshDescriptions[LodIndex].Reset(); }
	BumpMeshRevision();
}

void UStaticMesh::ClearMeshDescriptions()
{
	MeshDescriptions.Reset();
	BumpMeshRevision();
}

bool UStaticMesh::BuildFromMeshDescriptions(const TArray<const FMeshDescription*>& InMeshDescriptions, const FBuildMeshDescriptionsParams& Params)
{
	if (InMeshDescriptions.IsEmpty()) { return false; }
	SetNumSourceModels(InMeshDescriptions.Num());
	for (int32 Lod = 0; Lod < InMeshDescriptions.Num(); ++Lod)
	{
		if (!InMeshDescriptions[Lod]) { return false; }
		CreateMeshDescription(Lod, *InMeshDescriptions[Lod]);
		if (Params.bCommitMeshDescription)
		{
			FCommitMeshDescriptionParams Commit;
			Commit.bMarkPackageDirty = Params.bMarkPackageDirty;
			CommitMeshDescription(Lod, Commit);
		}
	}
	Build(true);
	return true;
}

// Build

namespace
{
	/** Builds of fewer triangles run in place: handing them to a worker costs about what building them does. */
	int32 GAsyncStaticMeshBuildMinTriangles = 50000;
	FAutoConsoleVariableRef CVarAsyncStaticMeshBuildMinTriangles(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"),
		GAsyncStaticMeshBuildMinTriangles, TEXT("The fewest triangles of a static mesh whose build runs on a worker."));
	bool GAsyncStaticMeshCompilation = true;
	FAutoConsoleVariableRef CVarAsyncStaticMeshCompilation(TEXT("Editor.AsyncStaticMeshCompilation"), GAsyncStaticMeshCompilation,
		TEXT("Builds large static meshes on workers; off, every build runs in place."));
}

void UStaticMesh::Build(bool bInSilent, TArray<FText>* OutErrors)
{
	BuildWith(bInSilent, OutErrors, false);
}

void UStaticMesh::BatchBuild(const TArray<UStaticMesh*>& InStaticMeshes, bool bInSilent, TFunction<bool(UStaticMesh*)> InProgressCallback,
	TArray<FText>* OutErrors)
{
	for (UStaticMesh* Mesh : InStaticMeshes)
	{
		if (!Mesh) { continue; }
		if (InProgressCallback && !InProgressCallback(Mesh)) { return; }
		Mesh->BuildWith(bInSilent, OutErrors, true);
	}
}

TArray<const UE::Engine::Private::FSharedMeshDescription*> UStaticMesh::DescriptionsToBuild(bool bInSilent, TArray<FText>* OutErrors, int64& OutTriangles) const
{
	TArray<const UE::Engine::Private::FSharedMeshDescription*> Shared;
	OutTriangles = 0;
	for (int32 Lod = 0; Lod < SourceModels.Num(); ++Lod)
	{
		const UE::Engine::Private::FSharedMeshDescription* Description = FindMeshDescription(Lod);
		if (!Description)
		{
			if (OutErrors) { OutErrors->Add(FText::FromString(FString::Printf(TEXT("LOD %d has no mesh description"), Lod))); }
			if (!bInSilent) { UE_LOG(LogStaticMesh, Warning, TEXT("%s: LOD %d has no mesh description"), *GetPathName(), Lod); }
			break;
		}
		Shared.Add(Description);
		OutTriangles += Description->Read().Triangles().Num();
	}
	return Shared;
}

void UStaticMesh::BuildWith(bool bInSilent, TArray<FText>* OutErrors, bool bWorkerForAnySize)
{
	using namespace UE::Engine::Private;
	++BuildCount;
	int64 Triangles = 0;
	const TArray<const FSharedMeshDescription*> Shared = DescriptionsToBuild(bInSilent, OutErrors, Triangles);
	const bool bOnWorker = GAsyncStaticMeshCompilation && IsInGameThread() && !Shared.IsEmpty() && (bWorkerForAnySize || Triangles >= GAsyncStaticMeshBuildMinTriangles);
	if (!bOnWorker)
	{
		BuildInPlace(Shared);
		return;
	}
	TSharedRef<FStaticMeshAsyncBuild> AsyncBuild = MakeShared<FStaticMeshAsyncBuild>();
	AsyncBuild->Inputs = FStaticMeshBuildInputs::From(*this, Shared.Num());
	for (const FSharedMeshDescription* Description : Shared) { AsyncBuild->Snapshots.Add(Description->Snapshot()); }
	// The worker fills the replaced arrays again, as a build in place does: every reader waits for it meanwhile.
	if (RenderData) { AsyncBuild->Replaced = MoveTemp(RenderData->LODResources); }
	StartAsyncBuild(AsyncBuild);
}

void UStaticMesh::BuildInPlace(const TArray<const UE::Engine::Private::FSharedMeshDescription*>& Shared)
{
	using namespace UE::Engine::Private;
	// A build in place comes after one still running, as it was asked for after it.
	if (PendingBuild) { FinishAsyncBuild(); }
	// The arrays of the data this build replaces are filled again in place: a large mesh's are hundreds
	// of megabytes, and memory made anew each build is paid for again page by page.
	TArray<FStaticMeshLODResources> Replaced;
	if (StoppedBuild)
	{
		const TSharedPtr<FStaticMeshAsyncBuild> Stopped = MoveTemp(StoppedBuild);
		StoppedBuild.Reset();
		Stopped->Done.Wait();
		// Its sections reach the maps first, as they would had it been written in before this build.
		for (const TArray<TArray<int32>>& Slots : Stopped->SectionSlots)
		{
			AddMissingSections(SectionInfoMap, Slots);
			AddMissingSections(OriginalSectionInfoMap, Slots);
		}
		if (Stopped->Result.RenderData) { Replaced = MoveTemp(Stopped->Result.RenderData->LODResources); }
	}
	if (RenderData && Replaced.IsEmpty()) { Replaced = MoveTemp(RenderData->LODResources); }
	const FStaticMeshBuildInputs Inputs = FStaticMeshBuildInputs::From(*this, Shared.Num());
	TArray<const FMeshDescription*> Descriptions;
	for (const FSharedMeshDescription* Description : Shared) { Descriptions.Add(&Description->Read()); }
	FStaticMeshBuildResult Result;
	BuildRenderData(Inputs, Descriptions, MoveTemp(Replaced), Result);
	ApplyBuild(Result, {Result.GroupMaterialIndices});
}

UE::Engine::Private::FStaticMeshBuildInputs UE::Engine::Private::FStaticMeshBuildInputs::From(const UStaticMesh& Mesh, int32 NumLods)
{
	FStaticMeshBuildInputs Inputs;
	for (int32 Lod = 0; Lod < NumLods; ++Lod)
	{
		Inputs.BuildSettings.Add(Mesh.SourceModels[Lod].BuildSettings);
		Inputs.ScreenSizes.Add(Mesh.SourceModels[Lod].ScreenSize);
	}
	for (const FStaticMaterial& Material : Mesh.StaticMaterials) { Inputs.ImportedSlotNames.Add(Material.ImportedMaterialSlotName); }
	Inputs.SectionInfoMap = Mesh.SectionInfoMap;
	return Inputs;
}

void UStaticMesh::ApplyBuild(UE::Engine::Private::FStaticMeshBuildResult& Result, const TArray<TArray<TArray<int32>>>& SectionSlots)
{
	using namespace UE::Engine::Private;
	// Sections the maps do not name yet take their polygon group's slot.
	for (const TArray<TArray<int32>>& Slots : SectionSlots)
	{
		AddMissingSections(SectionInfoMap, Slots);
		AddMissingSections(OriginalSectionInfoMap, Slots);
	}
	if (!Result.RenderData)
	{
		RenderData.Reset();
		ExtendedBounds = FBoxSphereBounds(ForceInit);
	}
	else
	{
		ExtendedBounds = Result.RenderData->Bounds;
		RenderData = MoveTemp(Result.RenderData);
		FillCollisionUVInfo(*this);
	}
	// What is placed shows the new build at once, as the engine's build refreshes every component of the mesh.
	RefreshComponentsShowing(*this);
}

FStaticMeshRenderData* UStaticMesh::GetRenderData() const
{
	WaitForBuild();
	return RenderData.Get();
}

FBoxSphereBounds UStaticMesh::GetBounds() const
{
	WaitForBuild();
	return ExtendedBounds;
}

void UStaticMesh::SetExtendedBounds(const FBoxSphereBounds& InExtendedBounds)
{
	WaitForBuild();
	ExtendedBounds = InExtendedBounds;
}

UBodySetup* UStaticMesh::GetBodySetup() const
{
	if (BodySetup && BodySetup->bSupportUVsAndFaceRemap) { WaitForBuild(); }
	return BodySetup;
}

bool UStaticMesh::HasValidRenderData(bool bCheckLODForVerts, int32 LODIndex) const
{
	WaitForBuild();
	if (!RenderData || RenderData->LODResources.IsEmpty()) { return false; }
	if (!bCheckLODForVerts) { return true; }
	if (LODIndex == INDEX_NONE)
	{
		for (const FStaticMeshLODResources& Resources : RenderData->LODResources)
		{
			if (Resources.GetNumVertices() == 0) { return false; }
		}
		return true;
	}
	return RenderData->LODResources.IsValidIndex(LODIndex) && RenderData->LODResources[LODIndex].GetNumVertices() > 0;
}

int32 UStaticMesh::GetNumLODs() const
{
	WaitForBuild();
	return RenderData ? RenderData->LODResources.Num() : 0;
}

int32 UStaticMesh::GetNumTriangles(int32 LODIndex) const
{
	WaitForBuild();
	return RenderData && RenderData->LODResources.IsValidIndex(LODIndex) ? RenderData->LODResources[LODIndex].GetNumTriangles() : 0;
}

int32 UStaticMesh::GetNumVertices(int32 LODIndex) const
{
	WaitForBuild();
	return RenderData && RenderData->LODResources.IsValidIndex(LODIndex) ? RenderData->LODResources[LODIndex].GetNumVertices() : 0;
}

int32 UStaticMesh::GetNumSections(int32 LODIndex) const
{
	WaitForBuild();
	return RenderData && RenderData->LODResources.IsValidIndex(LODIndex) ? RenderData->LODResources[LODIndex].Sections.Num() : 0;
}

int32 UStaticMesh::GetNumUVChannels(int32 LODIndex) const
{
	WaitForBuild();
	return RenderData && RenderData->LODResources.IsValidIndex(LODIndex) ? RenderData->LODResources[LODIndex].GetNumTexCoords() : 0;
}

int32 FStaticMeshLODResources::GetNumTriangles() const
{
	return Indices.Num() / 3;
}

// Materials

UMaterialInterface* UStaticMesh::GetMaterial(int32 MaterialIndex) const
{
	return StaticMaterials.IsValidIndex(MaterialIndex) ? StaticMaterials[MaterialIndex].MaterialInterface : nullptr;
}

void UStaticMesh::SetMaterial(int32 MaterialIndex, UMaterialInterface* NewMaterial)
{
	if (!StaticMaterials.IsValidIndex(MaterialIndex)) { return; }
	Modify();
	StaticMaterials[MaterialIndex].MaterialInterface = NewMaterial;
}

FName UStaticMesh::AddMaterial(UMaterialInterface* Material)
{
	if (!Material) { return NAME_None; }
	FName SlotName = Material->GetFName();
	for (int32 Suffix = 1; GetMaterialIndex(SlotName) != INDEX_NONE; ++Suffix)
	{
		SlotName = FName(*FString::Printf(TEXT("%s_%d"), *Material->GetName(), Suffix));
	}
	StaticMaterials.Add(FStaticMaterial(Material, SlotName, SlotName));
	return SlotName;
}

int32 UStaticMesh::GetMaterialIndex(FName MaterialSlotName) const
{
	for (int32 Index = 0; Index < StaticMaterials.Num(); ++Index)
	{
		if (StaticMaterials[Index].MaterialSlotName == MaterialSlotName) { return Index; }
	}
	return INDEX_NONE;
}

int32 UStaticMesh::GetMaterialIndexFromImportedMaterialSlotName(FName ImportedMaterialSlotName) const
{
	for (int32 Index = 0; Index < StaticMaterials.Num(); ++Index)
	{
		if (StaticMaterials[Index].ImportedMaterialSlotName == ImportedMaterialSlotName) { return Index; }
	}
	return INDEX_NONE;
}

// Sockets, collision

UStaticMeshSocket* UStaticMesh::FindSocket(FName InSocketName) const
{
	if (InSocketName.IsNone()) { return nullptr; }
	for (UStaticMeshSocket* Socket : Sockets)
	{
		if (Socket && Socket->SocketName == InSocketName) { return Socket; }
	}
	return nullptr;
}

void UStaticMesh::AddSocket(UStaticMeshSocket* Socket)
{
	if (Socket) { Sockets.AddUnique(Socket); }
}

void UStaticMesh::RemoveSocket(UStaticMeshSocket* Socket)
{
	Sockets.Remove(Socket);
}

namespace
{
	bool bStaticMeshRefusesBodySetups = false;
}

void UE::Testing::SetBodySetupCreationRefused(bool bRefused)
{
	bStaticMeshRefusesBodySetups = bRefused;
}

void UStaticMesh::CreateBodySetup()
{
	if (BodySetup || bStaticMeshRefusesBodySetups) { return; }
	BodySetup = NewObject<UBodySetup>(this, NAME_None, RF_Transactional);
}

void UStaticMesh::CreateNavCollision(bool)
{
	++NavCollisionCount;
}
