// UStaticMesh: a mesh asset: per LOD a source model whose mesh description is committed in stored
// form and built into sections and triangles; material slots, sockets, collision (a body
// setup), Nanite settings, lightmap settings, import data and asset user data. A large mesh is
// built on a worker (FStaticMeshCompilingManager); whatever reads what a build makes waits for it.
#pragma once

#include "CoreMinimal.h"
#include "Engine/MeshSectionInfo.h"
#include "Engine/NaniteSettings.h"
#include "Engine/StaticMaterial.h"
#include "Engine/StaticMeshDescriptionShare.h"
#include "Engine/StaticMeshSourceData.h"
#include "Interfaces/Interface_AssetUserData.h"
#include "StaticMeshResources.h"
#include "UObject/Object.h"

struct FMeshDescription;
class UAssetImportData;
class UAssetUserData;
class UBodySetup;
class UMaterialInterface;
class UStaticMeshSocket;
class FStaticMeshCompilingManager;
namespace UE::Engine::Private
{
	class FSharedMeshDescription;
	struct FStaticMeshAsyncBuild;
	struct FStaticMeshBuildInputs;
	struct FStaticMeshBuildResult;
}

/** The parts of a mesh an asynchronous build may hold. */
enum class EStaticMeshAsyncProperties : uint32
{
	None = 0,
	BodySetup = 1 << 0,
	RenderData = 1 << 1,
};

UCLASS()
class ENGINE_API UStaticMesh : public UObject, public IInterface_AssetUserData
{
	GENERATED_BODY()
	DECLARE_CLASS(UStaticMesh, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UStaticMesh() = default;
	explicit UStaticMesh(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
	~UStaticMesh() override;

	struct FCommitMeshDescriptionParams
	{
		bool bMarkPackageDirty = true;
		bool bUseHashAsGuid = false;
	};

	struct FBuildMeshDescriptionsParams
	{
		bool bMarkPackageDirty = true;
		bool bBuildSimpleCollision = false;
		bool bCommitMeshDescription = true;
		bool bFastBuild = false;
		bool bAllowCpuAccess = false;
	};

	// Source models
	FStaticMeshSourceModel& AddSourceModel();
	void SetNumSourceModels(int32 Num);
	int32 GetNumSourceModels() const { return SourceModels.Num(); }
	FStaticMeshSourceModel& GetSourceModel(int32 Index) { return SourceModels[Index]; }
	const FStaticMeshSourceModel& GetSourceModel(int32 Index) const { return SourceModels[Index]; }
	TArray<FStaticMeshSourceModel>& GetSourceModels() { return SourceModels; }
	const TArray<FStaticMeshSourceModel>& GetSourceModels() const { return SourceModels; }
	bool IsSourceModelValid(int32 Index) const;

	// Mesh descriptions
	/** An empty description (static mesh attributes registered) for the LOD, replacing what it had in memory. */
	FMeshDescription* CreateMeshDescription(int32 LodIndex);
	FMeshDescription* CreateMeshDescription(int32 LodIndex, FMeshDescription MeshDescription);
	/**
	 * The LOD's description to read or change: the one in memory, else the committed one read back;
	 * null when it has none. It waits for a build of the mesh running on a worker first. A save may
	 * share it read-only with a worker meanwhile: a call made while such a share is held gives the
	 * mesh a copy of its own first. So a pointer it answers is
	 * good for writing only until something runs the engine loop or saves or builds the mesh: ask again then.
	 */
	FMeshDescription* GetMeshDescription(int32 LodIndex) const;
	bool IsMeshDescriptionValid(int32 LodIndex) const;
	/**
	 * A number that changes whenever the mesh's descriptions may have changed (made, committed,
	 * cleared, loaded, undone); never the same for two meshes or two states. Values derived from
	 * the descriptions can be kept while it holds. An edit made in place through GetMeshDescription
	 * counts once it is committed.
	 */
	uint64 GetMeshRevision() const { return MeshRevision; }
	/** Stores the LOD's description in its source model, so it is saved. */
	void CommitMeshDescription(int32 LodIndex, const FCommitMeshDescriptionParams& Params);
	void CommitMeshDescription(int32 LodIndex) { CommitMeshDescription(LodIndex, FCommitMeshDescriptionParams()); }
	void ClearMeshDescription(int32 LodIndex);
	void ClearMeshDescriptions();
	/** One LOD per description: committed and built. */
	bool BuildFromMeshDescriptions(const TArray<const FMeshDescription*>& MeshDescriptions, const FBuildMeshDescriptionsParams& Params);
	bool BuildFromMeshDescriptions(const TArray<const FMeshDescription*>& MeshDescriptions) { return BuildFromMeshDescriptions(MeshDescriptions, FBuildMeshDescriptionsParams()); }
	/**
	 * Builds every LOD from its description: sections per polygon group, bounds, counts. Errors go to
	 * OutErrors at once. A large mesh is built on a worker from a snapshot of its descriptions and
	 * settings; the result is written into the mesh on the game thread, at a loop pass or when
	 * something waits for it. A newer build supersedes one still running.
	 */
	void Build(bool bInSilent = false, TArray<FText>* OutErrors = nullptr);
	/**
	 * Builds each mesh as Build does, but with asynchronous compilation on the game thread every mesh
	 * goes to a worker whatever its size: a batch is what makes handing small ones over pay, and they
	 * build side by side instead of one after another. A progress callback answering false stops
	 * before the next mesh.
	 */
	static void BatchBuild(const TArray<UStaticMesh*>& InStaticMeshes, bool bInSilent = false, TFunction<bool(UStaticMesh*)> InProgressCallback = nullptr,
		TArray<FText>* OutErrors = nullptr);
	/** True while a build of the mesh runs on a worker or waits to be applied. */
	bool IsCompiling() const { return PendingBuild.IsValid(); }

	// Built data: each read waits for a build running on a worker.
	FStaticMeshRenderData* GetRenderData() const;
	bool HasValidRenderData(bool bCheckLODForVerts = true, int32 LODIndex = INDEX_NONE) const;
	int32 GetNumLODs() const;
	int32 GetNumTriangles(int32 LODIndex) const;
	int32 GetNumVertices(int32 LODIndex) const;
	int32 GetNumSections(int32 LODIndex) const;
	int32 GetNumUVChannels(int32 LODIndex) const;
	FBoxSphereBounds GetBounds() const;
	FBox GetBoundingBox() const { return GetBounds().GetBox(); }
	void SetExtendedBounds(const FBoxSphereBounds& InExtendedBounds);

	// Materials
	TArray<FStaticMaterial>& GetStaticMaterials() { return StaticMaterials; }
	const TArray<FStaticMaterial>& GetStaticMaterials() const { return StaticMaterials; }
	void SetStaticMaterials(const TArray<FStaticMaterial>& InStaticMaterials) { StaticMaterials = InStaticMaterials; }
	UMaterialInterface* GetMaterial(int32 MaterialIndex) const;
	void SetMaterial(int32 MaterialIndex, UMaterialInterface* NewMaterial);
	/** Adds a slot for the material (named after it, made unique); answers the slot's name. */
	FName AddMaterial(UMaterialInterface* Material);
	int32 GetMaterialIndex(FName MaterialSlotName) const;
	int32 GetMaterialIndexFromImportedMaterialSlotName(FName ImportedMaterialSlotName) const;
	/** The section maps, which a build completes with the sections it makes: they wait for a running build. */
	FMeshSectionInfoMap& GetSectionInfoMap() { WaitForBuild(); return SectionInfoMap; }
	const FMeshSectionInfoMap& GetSectionInfoMap() const { WaitForBuild(); return SectionInfoMap; }
	FMeshSectionInfoMap& GetOriginalSectionInfoMap() { WaitForBuild(); return OriginalSectionInfoMap; }
	const FMeshSectionInfoMap& GetOriginalSectionInfoMap() const { WaitForBuild(); return OriginalSectionInfoMap; }

	// Sockets
	UStaticMeshSocket* FindSocket(FName InSocketName) const;
	void AddSocket(UStaticMeshSocket* Socket);
	void RemoveSocket(UStaticMeshSocket* Socket);

	// Collision and navigation
	/** Waits for a running build when the body keeps the UVs for hits, which the build writes. */
	UBodySetup* GetBodySetup() const;
	/** The LOD whose triangles complex collision uses (clamped to the built LODs). */
	int32 LODForCollision = 0;
	/** Waits until a build running on a worker lets go of the properties. */
	void WaitUntilAsyncPropertyReleased(EStaticMeshAsyncProperties Properties) const { (void)Properties; WaitForBuild(); }
	void SetBodySetup(UBodySetup* InBodySetup) { BodySetup = InBodySetup; }
	/** Makes the body setup when there is none. */
	void CreateBodySetup();
	/** Stand-in: counts the navigation collision rebuilds. */
	void CreateNavCollision(bool bIsUpdate = false);
	bool bHasNavigationData = true;
	bool bCustomizedCollision = false;
	/** Keeps what hit results need to read a physical material mask (the body's UVs and face remap). */
	bool bSupportPhysicalMaterialMasks = false;

	// Nanite and lighting
	bool IsNaniteEnabled() const { return NaniteSettings.bEnabled; }
	FMeshNaniteSettings NaniteSettings;
	int32 GetLightMapResolution() const { return LightMapResolution; }
	void SetLightMapResolution(int32 InLightMapResolution) { LightMapResolution = InLightMapResolution; }
	int32 GetLightMapCoordinateIndex() const { return LightMapCoordinateIndex; }
	void SetLightMapCoordinateIndex(int32 InLightMapCoordinateIndex) { LightMapCoordinateIndex = InLightMapCoordinateIndex; }
	bool bAllowCPUAccess = false;
	int32 MinLOD = 0;

	UAssetImportData* AssetImportData = nullptr;
	TArray<UStaticMeshSocket*> Sockets;
	TArray<UAssetUserData*> AssetUserData;

	void PostInitProperties() override;
	void PostLoad() override;
	/** Inside an open transaction the record takes the state a running build makes, so it waits for it. */
	bool Modify(bool bAlwaysMarkDirty = true) override;
	void PreSave(FObjectPreSaveContext ObjectSaveContext) override;
	void PreEditUndo() override;
	void PostEditUndo() override;
	void BeginDestroy() override;
	/** An edit builds the mesh again from its descriptions, as the editor does (a copy of a mesh starts unbuilt). */
	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;

	/** Stand-in: how many times the build ran and the navigation collision was made. */
	int32 BuildCount = 0;
	int32 NavCollisionCount = 0;

protected:
	TArray<UAssetUserData*>& GetAssetUserDataStorage() override { return AssetUserData; }

private:
	friend struct FStaticMeshTable;
	friend class FStaticMeshCompilingManager;
	friend struct UE::Engine::Private::FStaticMeshBuildInputs;
	friend TSharedPtr<const FMeshDescription> UE::Engine::StaticMeshes::ShareMeshDescription(const UStaticMesh& Mesh, int32 LodIndex);
	/** The LOD's description in memory, read back from the committed bytes when there is none yet; null when it has none. */
	UE::Engine::Private::FSharedMeshDescription* FindMeshDescription(int32 LodIndex) const;

	TArray<FStaticMeshSourceModel> SourceModels;
	TArray<FStaticMaterial> StaticMaterials;
	FMeshSectionInfoMap SectionInfoMap;
	FMeshSectionInfoMap OriginalSectionInfoMap;
	FBoxSphereBounds ExtendedBounds;
	int32 LightMapResolution = 4;
	int32 LightMapCoordinateIndex = 0;
	UBodySetup* BodySetup = nullptr;

	void BumpMeshRevision();

	/**
	 * Game thread: waits for a build running on a worker and writes its result into the mesh; after a
	 * stopped build, builds the mesh in place, since its built data are gone with it.
	 */
	void WaitForBuild() const { if (PendingBuild || StoppedBuild) { const_cast<UStaticMesh*>(this)->FinishAsyncBuild(); } }
	void StartAsyncBuild(TSharedRef<UE::Engine::Private::FStaticMeshAsyncBuild> Build);
	/** Build, with the choice of a worker made by size or, for a batch, for any size. */
	void BuildWith(bool bInSilent, TArray<FText>* OutErrors, bool bWorkerForAnySize);
	void FinishAsyncBuild();
	/**
	 * Game thread: the description may change, so a build still running on it is stale; it is told to
	 * stop at its next stage and kept for the next build (its sections and room), not applied.
	 */
	void StopAsyncBuild();
	/** The build in place, after the one still running is applied and a stopped one lent its sections and room. */
	void BuildInPlace(const TArray<const UE::Engine::Private::FSharedMeshDescription*>& Shared);
	/** The descriptions of the LODs a build reads, from the first up to the first without one. */
	TArray<const UE::Engine::Private::FSharedMeshDescription*> DescriptionsToBuild(bool bInSilent, TArray<FText>* OutErrors, int64& OutTriangles) const;
	/** Forgets the running build: its worker ends on its own and its result is never applied. */
	void DropAsyncBuild();
	/** Writes a build's result into the mesh: the sections it named into both maps (per build, oldest first), the render data, the bounds. */
	void ApplyBuild(UE::Engine::Private::FStaticMeshBuildResult& Result, const TArray<TArray<TArray<int32>>>& SectionSlots);

	uint64 MeshRevision = 0;
	/** The descriptions in memory, per LOD (read from the source models on demand), shared copy-on-write. */
	mutable TArray<TSharedPtr<UE::Engine::Private::FSharedMeshDescription>> MeshDescriptions;
	TUniquePtr<FStaticMeshRenderData> RenderData;
	TSharedPtr<UE::Engine::Private::FStaticMeshAsyncBuild> PendingBuild;
	/** A build stopped before its end, whose render data are gone: the next build takes it over, a reader builds in place. */
	TSharedPtr<UE::Engine::Private::FStaticMeshAsyncBuild> StoppedBuild;
};
