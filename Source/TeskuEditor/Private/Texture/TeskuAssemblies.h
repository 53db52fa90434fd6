// Agent-built assets: finding an asset's parts from any of its actors, grouping loose meshes under
// a new root, the asset's state for agents, its record in assemblies.json (what preparation did,
// and whether the parts still show its material), who else shows its meshes, and the parts of
// its upload. Game thread only; nothing is cached, every call looks at the level again.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Export/TeskuGlbPart.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "Texture/TeskuAssembly.h"
#include "Texture/TeskuAssemblyRecordWrite.h"

class AActor;
class FTeskuTextureState;
class UMaterialInterface;
class UTexture;

namespace TeskuAssembly
{
	/** The record file in Saved/Tesku. */
	inline const TCHAR* const RecordFileName = TEXT("assemblies.json");
	/** "part_names" lists at most this many labels. */
	inline constexpr int32 MaxPartNames = 200;
	/** The advice for an actor that belongs to no agent-built asset. */
	TESKUEDITOR_API const TCHAR* NotAnAssemblyAdvice();

	/** The asset the actor belongs to (the actor as root when meshes hang below it, else its top-most ancestor); unset when none. */
	TESKUEDITOR_API TOptional<FTeskuAssembly> CollectParts(AActor* Actor);
	/** The root actor's label; empty when the root is gone. */
	TESKUEDITOR_API FString DisplayName(const FTeskuAssembly& Assembly);

	/** Makes the visible mesh actors one asset under a new root at their bottom centre; {"root", "actor_path", "parts"}. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> GroupAsAsset(const TArray<AActor*>& Actors, const FString& Name);
	/** group_as_asset: the named actors (all must exist), else the selection. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> HandleGroupAsAsset(FTeskuTextureState& State, const TOptional<TArray<FString>>& ObjectNames,
		const FString& Name);
	/** assembly_state: the named actor, else the first selected one. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> HandleAssemblyState(const FString& ObjectName);

	/** The asset's state for agents and panels. */
	TESKUEDITOR_API TSharedRef<FJsonObject> StateJson(const FTeskuAssembly& Assembly);
	/** {"object": label, "shares": mesh name} for each actor outside the asset showing one of its meshes. */
	TESKUEDITOR_API TArray<TSharedPtr<FJsonValue>> SharedWith(const FTeskuAssembly& Assembly);

	/** The root actor's full object path; empty when it is gone. */
	TESKUEDITOR_API FString RecordKey(const TWeakObjectPtr<AActor>& Root);
	/** The asset's record, or null. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> Load(const TWeakObjectPtr<AActor>& Root);
	/** Replaces the asset's record (null removes it) and writes the file; false when the file could not be written. */
	TESKUEDITOR_API bool Save(const TWeakObjectPtr<AActor>& Root, const TSharedPtr<FJsonObject>& Record);
	/**
	 * Replaces the asset's record (a copy of it; null removes it) as Load sees it from now on, and answers the file's write for
	 * WriteRecordFile to make later, on any thread. Game thread.
	 */
	TESKUEDITOR_API FRecordWrite QueueSave(const TWeakObjectPtr<AActor>& Root, const TSharedPtr<FJsonObject>& Record);
	/** Makes a queued write; false when the file could not be written. Any thread. */
	TESKUEDITOR_API bool WriteRecordFile(const FRecordWrite& Write);
	/** Notes the material last put on a prepared asset; an asset without a record stays without one. */
	TESKUEDITOR_API void RecordMaterial(const TWeakObjectPtr<AActor>& Root, UMaterialInterface* Material);
	/** The asset has a record and every part's slot 0 shows the record's material. */
	TESKUEDITOR_API bool IsPrepared(const FTeskuAssembly& Assembly);
	/** The record's atlas texture, or null. */
	TESKUEDITOR_API UTexture* AtlasTextureOf(const FTeskuAssembly& Assembly);
	/** "<content root>/Assemblies/<cleaned root label>". */
	TESKUEDITOR_API FString ContentFolder(const FTeskuAssembly& Assembly);

	/** The root's world transform (its root component's), the identity without one. */
	TESKUEDITOR_API FTransform RootTransformOf(const FTeskuAssembly& Assembly);
	/** One upload part per distinct live mesh, placed relative to the root and read from the atlas channel. */
	TESKUEDITOR_API TArray<FTeskuGlbPart> UploadParts(const FTeskuAssembly& Assembly);
}
