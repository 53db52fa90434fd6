// The shared pieces of the modelling commands: the Geometry Script check, model and Static Mesh
// look-ups, the slot list kept in actor tags, mesh summaries, material-id remaps and mesh edits
// recorded for undo, their geometry worked out on a job worker or here. Game thread only; no state
// of their own.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "Modelling/TeskuModelSlot.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"

class AActor;
class ADynamicMeshActor;
class FJsonObject;
class UDynamicMesh;
class UDynamicMeshComponent;
class UGeometryScriptDebug;
class UObject;
class UStaticMesh;
class FProgressCancel;
namespace UE::Geometry { class FDynamicMesh3; }

/** What a recorded edit did to the mesh. */
enum class ETeskuModelEdit : uint8
{
	Changed,
	/** The mesh came out identical; nothing was recorded. */
	Unchanged,
	/** The operation reported an error; the mesh was put back as it was and nothing was recorded. */
	Failed,
	/** The work was cancelled, or the model changed or went while it ran; the mesh is as it was and nothing was recorded. */
	Cancelled
};

namespace TeskuModelling
{
	/** The prefix of the actor tags that hold a model's slots. */
	TESKUEDITOR_API extern const TCHAR* const SlotTagPrefix;
	/** The kind of the job that works out a model's new geometry. */
	inline const TCHAR* GeometryJobKind() { return TEXT("model_geometry"); }

	/** Geometry work on a copy of a model's mesh, on any thread: false when Progress stopped it;
	 *  the texts of the errors it met go to OutErrors. */
	using FGeometryWork = TFunction<bool(UE::Geometry::FDynamicMesh3& Mesh, FProgressCancel& Progress, TArray<FString>& OutErrors)>;

	/** The most triangles a remesh or subdivision may produce. */
	constexpr int64 MaxResultTriangles = 5000000;

	/** Empty when Geometry Script is loaded or loads now; else modelling_unavailable. */
	TESKUEDITOR_API TOptional<FTeskuError> CheckModellingAvailable();
	/** The listed actor of the reference when it is a Dynamic Mesh Actor with a mesh. */
	TESKUEDITOR_API TValueOrError<ADynamicMeshActor*, FTeskuError> ResolveModel(const FString& Reference);
	/** The Static Mesh at a safe content path (the object part may be left out); not_found otherwise. */
	TESKUEDITOR_API TValueOrError<UStaticMesh*, FTeskuError> LoadStaticMeshAsset(const FString& ContentPath);
	/** False for packages under read-only or in-memory roots (/Engine, /Temp), where nothing may be written. */
	TESKUEDITOR_API bool IsWritablePackage(const FString& PackageName);
	/** Empty when the asset's package may be changed; else read_only naming the asset. */
	TESKUEDITOR_API TOptional<FTeskuError> CheckWritable(const UObject& Asset);

	/** "TeskuSlot:<name>:RRGGBBAA", the colour in 8-bit sRGB with a linear alpha. */
	TESKUEDITOR_API FString SlotTag(const FTeskuModelSlot& Slot);
	/** The slots of the actor's slot tags, in tag order; tags without a colour part are skipped. */
	TESKUEDITOR_API TArray<FTeskuModelSlot> ReadModelSlots(const AActor* Actor);
	/** Replaces the slot tags and gives the component one tinted basic-shape material per slot. */
	TESKUEDITOR_API void ApplyModelSlots(ADynamicMeshActor* Actor, const TArray<FTeskuModelSlot>& Slots);

	/** True when rotation (q or -q), translation and scale are within 1e-4 of the identity's. */
	TESKUEDITOR_API bool IsIdentityTransform(const FTransform& Transform);
	/** Counts, bounds in metres (world bounds off the identity), closedness, material ids and UV layers. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> MeshSummaryToJson(const UDynamicMesh* Mesh, const FTransform& Transform);
	/** The actor's record, then "units" and "mesh" (its summary in the root component's world transform). */
	TESKUEDITOR_API TSharedPtr<FJsonObject> ModelToJson(const ADynamicMeshActor& Actor);

	/**
	 * Sets every triangle's material id from the table: an existing id k in 0..Num-1 becomes
	 * Table[k], anything else (and every id when the mesh had none) Table[0]. One edit of the mesh.
	 */
	TESKUEDITOR_API void RemapMaterialIds(UDynamicMesh* Mesh, const TArray<int32>& Table);
	/** RemapMaterialIds on a mesh of the caller's own; any thread. */
	TESKUEDITOR_API void RemapMaterialIdsOf(UE::Geometry::FDynamicMesh3& Mesh, const TArray<int32>& Table);

	/**
	 * Runs Edit on the component's mesh and, inside an open transaction, records the whole mesh
	 * before and after as one replacement. When Debug collects an error the mesh is put back.
	 */
	TESKUEDITOR_API ETeskuModelEdit EditModelWithUndo(UDynamicMeshComponent* Component, TFunctionRef<void(UDynamicMesh&)> Edit,
		UGeometryScriptDebug* Debug = nullptr);
	/**
	 * EditModelWithUndo with the work on a copy of the mesh, on a job worker while the engine loop
	 * runs; the game thread then puts the result in place and records it. The errors the work met
	 * go to Debug (the mesh then stays as it was). Cancelled when the job is cancelled or the model
	 * changed or went meanwhile.
	 */
	TESKUEDITOR_API ETeskuModelEdit EditModelOnWorker(UDynamicMeshComponent* Component, FGeometryWork Work, UGeometryScriptDebug* Debug = nullptr);
	/** Called on the worker before each geometry work starts; set it only while no model is edited. Tests hold or cancel the job there. */
	TESKUEDITOR_API void SetBeforeGeometryWorkForTesting(TFunction<void()> Hook);
	/** What the modelling commands' geometry work calls as it starts on its worker: the hook tests set. */
	TESKUEDITOR_API void OnGeometryWorkStarting();

	/** Each [a, b] of the array as (a, b) * 100; false when the key is missing or no array. */
	TESKUEDITOR_API bool ReadPointPairs(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, TArray<FVector2D>& OutPoints);
}
