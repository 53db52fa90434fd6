// The shared helpers of the editor's command files: JSON in metres, readers of vectors, rotators,
// scales and colours, parameter schemas, error makers, safe names and content paths, bounds, and
// the resolution of actor references and command targets. Game thread only; no state of their own.
// They live in a namespace because the core's MakeError template would otherwise take their calls.
#pragma once

#include "Commands/TeskuSchema.h"
#include "Commands/TeskuCommandTarget.h"
#include "Commands/TeskuTransformParams.h"
#include "CoreMinimal.h"
#include "TeskuError.h"

class AActor;
class FJsonObject;
class FJsonValue;
class UActorComponent;
class UEditorActorSubsystem;
class UStaticMesh;
class UWorld;
struct FAssetData;

namespace TeskuCommands
{
	// JSON writers; lengths leave ActorToJson and BoundsToJson in metres, VectorToJson converts nothing.

	/** A new result object holding "units": "m". */
	TESKUEDITOR_API TSharedPtr<FJsonObject> NewResultInMetres();
	/** Three numbers, each rounded to five decimals, halves up: floor(v * 100000 + 0.5) / 100000. */
	TESKUEDITOR_API TSharedPtr<FJsonValue> VectorToJson(const FVector& Vector);
	/** Roll, pitch, yaw through VectorToJson. */
	TESKUEDITOR_API TSharedPtr<FJsonValue> RotatorToJson(const FRotator& Rotator);
	TESKUEDITOR_API TSharedPtr<FJsonValue> StringsToJson(const TArray<FString>& Texts);
	/** A JSON string, or null for the empty text. */
	TESKUEDITOR_API TSharedPtr<FJsonValue> StringOrNull(const FString& Text);
	/** {"min", "max", "size", "center"} in metres for a valid box (centimetres in), {"valid": false} otherwise. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> BoundsToJson(const FBox& Box);
	/** The actor object: label, names, class, folder, world transform in metres, parent, flags, mesh and record. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> ActorToJson(const AActor& Actor);
	/** {"asset_id", "display_name", "minted"} of the mesh's service record; null without one. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> AssetRecordToJson(UStaticMesh* Mesh);

	// Parameter readers of vectors, scales and rotators. Each answers true with the output set, false
	// with the output untouched when the value is missing or of another form, or invalid_params
	// naming the key when one of its numbers is not finite in centimetres (no level can hold it);
	// a caller answers that error before it changes anything.

	using FReadResult = TValueOrError<bool, FTeskuError>;

	/** An array of exactly three numbers. */
	TESKUEDITOR_API FReadResult ReadVector(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, FVector& OutVector);
	/** One number (n, n, n) or what ReadVector takes. */
	TESKUEDITOR_API FReadResult ReadScale(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, FVector& OutScale);
	/** Three numbers x, y, z read as roll, pitch, yaw in degrees. */
	TESKUEDITOR_API FReadResult ReadRotator(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, FRotator& OutRotator);
	/** "location", "rotation_deg" and "scale" through the readers above; the first error ends it. */
	TESKUEDITOR_API TValueOrError<FTeskuTransformParams, FTeskuError> ReadTransformParams(const TSharedPtr<FJsonObject>& Params);
	/** "#rrggbb" or "#rrggbbaa" (sRGB, converted to linear), or 3 or 4 numbers taken as linear. */
	TESKUEDITOR_API bool ParseColor(const TSharedPtr<FJsonValue>& Value, FLinearColor& OutColor);
	/** The single key's text, then the list's texts, leaving out empty ones and repeats (without case). */
	TESKUEDITOR_API TArray<FString> ReadNameList(const TSharedPtr<FJsonObject>& Params, const TCHAR* SingleKey, const TCHAR* ListKey);

	// Parameter schemas.

	TESKUEDITOR_API TSharedPtr<FJsonObject> Vector3Schema(const FString& Desc);
	/** "one number, or [x, y, z]", for scales read by ReadScale. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> VectorOrNumberSchema();
	/** The target parameters ResolveTargets reads, for a command's own object schema. */
	TESKUEDITOR_API TArray<FTeskuSchemaProperty> TargetParamsSchema(bool bIncludeObjectNames);

	// Error makers.

	TESKUEDITOR_API FTeskuError MakeError(const FString& Message, const FString& Code);
	TESKUEDITOR_API FTeskuError MakeInvalidParams(const FString& Message);
	TESKUEDITOR_API FTeskuError MakeNotFound(const FString& Message);
	/** invalid_params: the parameter under Key holds a number no level can hold. */
	TESKUEDITOR_API FTeskuError MakeUnholdable(const TCHAR* Key);

	// Checks and look-ups.

	/** The world of the editor's world context; null without an editor or a world. */
	TESKUEDITOR_API UWorld* GetEditorWorld();
	/** The editor's actor subsystem; null without an editor. */
	TESKUEDITOR_API UEditorActorSubsystem* GetEditorActorSubsystem();
	/** The longest actor label, asset name or folder a control tool takes: the editor's label
	 *  field holds a few hundred characters, and every listing repeats what is stored. */
	inline constexpr int32 MaxNameLength = 256;
	/** The parameters that name something (labels, asset names, folders, actor references). */
	TESKUEDITOR_API const TArray<FString>& NameParamKeys();
	/** Gives each name parameter of the commands' schemas (a text, or the texts of a list) a
	 *  maxLength of at most MaxNameLength, so longer ones are refused as invalid_params. */
	TESKUEDITOR_API void BoundNameParams(const TArray<FName>& Commands);
	/** 1 to 100 ASCII letters, digits, '_' or '-'. */
	TESKUEDITOR_API bool IsSafeName(const FString& Text);
	/** Starts with "/", holds no "..", backslash, ":" or "//", at most 250 characters. */
	TESKUEDITOR_API bool IsSafeContentPath(const FString& Text);
	/** "/Game/A/SM_B" becomes "/Game/A/SM_B.SM_B"; a path holding a dot, or ending in "/", stays (trimmed). */
	TESKUEDITOR_API FString ToObjectPath(const FString& ContentPath);
	/** A live, placed, non-transient actor the Outliner lists (never the world settings). */
	TESKUEDITOR_API bool IsListedActor(const AActor* Actor);
	/** Text, billboards, visualization helpers and components tagged "TeskuNotBounds". */
	TESKUEDITOR_API bool IsExcludedFromBounds(const UActorComponent* Component);
	/** The world box in centimetres of the actor's shown primitives, child actors included. */
	TESKUEDITOR_API FBox ComputeActorBounds(const AActor* Actor);
	/** The mesh of the actor's first Static Mesh component, or null. */
	TESKUEDITOR_API UStaticMesh* GetActorStaticMesh(const AActor* Actor);
	/** GetActorStaticMesh, else the first mesh of the actors attached directly to it. */
	TESKUEDITOR_API UStaticMesh* FindActorStaticMesh(const AActor* Actor);
	/** The mesh at the path, also at "path.ShortName" for a path without a dot; quietly null otherwise. */
	TESKUEDITOR_API UStaticMesh* LoadStaticMeshByPath(const FString& Path);
	/** Live actors whose label, else object name, else path equals the reference (without case). */
	TESKUEDITOR_API TArray<AActor*> FindActorsByReference(UWorld* World, const FString& Reference, bool bLabelsOnly);
	/** Static Meshes under /Game named Name or "SM_" + its sanitised form (without case). */
	TESKUEDITOR_API TArray<FAssetData> FindStaticMeshesByName(const FString& Name);
	/** The selected level actors as targets, else the Static Meshes selected in the Content Browser. */
	TESKUEDITOR_API TArray<FTeskuCommandTarget> GetSelectedTargets();
	/** One listed actor by label, then object name, then path. */
	TESKUEDITOR_API TValueOrError<AActor*, FTeskuError> ResolveActor(const FString& Reference);
	/** Each reference resolved, in order of first mention, none twice; the first failure ends it. */
	TESKUEDITOR_API TValueOrError<TArray<AActor*>, FTeskuError> ResolveActors(const TArray<FString>& References);
	/** Asset paths, actor references and object names of the parameters, or else the selection. */
	TESKUEDITOR_API TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> ResolveTargets(const TSharedPtr<FJsonObject>& Params);
}
