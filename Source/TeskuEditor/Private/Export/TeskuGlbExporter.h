// FTeskuGlbExporter: the GLB written for an upload to the service: UV preparation (whether a mesh has
// UVs, the automatic unwrap of one that has none, layouts moved back into the unit tile, UV channels
// copied), slot names and base colours, the export with the service's limits, and the read-back that
// embeds one PNG base colour per slot. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "TeskuGlbEmbeddedImage.h"
#include "TeskuGlbExport.h"
#include "TeskuGlbExportOptions.h"
#include "TeskuGlbPart.h"
#include "TeskuGlbSlot.h"
#include "TeskuGlbSlotSource.h"

class UMaterialInterface;
class UStaticMesh;
class UTexture;
struct FMeshDescription;

class FTeskuGlbExporter
{
public:
	/**
	 * Writes generated UVs into the channel (made when missing) and turns mirrored islands back; "auto_uv_failed" when the engine cannot unwrap.
	 * The mesh must be the caller's own: on the game thread the generator runs on a worker while the loop runs (Cancelled when that is cancelled).
	 */
	static TValueOrError<void, FTeskuError> AutoUnwrap(FMeshDescription& Mesh, int32 UvChannel, int32 TextureResolution);
	/** Whether the engine's geometry processing plug-in the unwrap needs is enabled. */
	static bool IsAutoUnwrapAvailable();
	/** The same question under the name the texture tools ask it by. */
	static bool CanAutoUnwrap() { return IsAutoUnwrapAvailable(); }
	/** Unwraps the mesh's LOD 0 for good when it has no usable UVs (one undo step, package dirty); false when it had UVs; Cancelled when it was edited or deleted meanwhile. */
	static TValueOrError<bool, FTeskuError> UnwrapInPlace(UStaticMesh* Mesh);
	/** True when the channel exists and some coordinate lies more than 1e-8 from zero. */
	static bool HasUsableUvs(const FMeshDescription& Mesh, int32 UvChannel);
	static bool MeshHasUvs(const UStaticMesh* Mesh);
	/** Copies the source channel into the target (made when missing); nothing for the same channel or a missing source. */
	static void CopyUvChannel(FMeshDescription& Mesh, int32 SourceChannel, int32 TargetChannel);
	/** Moves each channel that lies outside the unit tile back by whole tiles; true when one moved. */
	static bool MoveUvsToUnitTile(FMeshDescription& Mesh);

	// Slots, base colours and textures

	/** The names the mesh's slots are uploaded under: the slot's name, else "default" for a lone slot, else "slot_<index>". */
	static TArray<FString> SlotNames(const UStaticMesh* Mesh);
	/** The slot a polygon group of the part belongs to (by imported name, then slot name, then its ordinal) and its material. */
	static FTeskuGlbSlot SlotForGroup(const FTeskuGlbPart& Part, FName ImportedSlotName, int32 GroupOrdinal);
	/** The material's base-colour texture; placeholders of the master materials never count. */
	static UTexture* FindBaseColorTexture(const UMaterialInterface* Material);
	/** The colour that stands for a material without a base-colour texture; light grey when none is found. */
	static FLinearColor FindBaseColorTint(const UMaterialInterface* Material);
	static UTexture* BaseColorTextureOf(const UMaterialInterface* Material) { return FindBaseColorTexture(Material); }
	static FLinearColor BaseColorOf(const UMaterialInterface* Material) { return FindBaseColorTint(Material); }
	/** Whether a parameter name reads as a base colour ("color", "albedo", "diffuse", ...). */
	static bool IsBaseColorName(const FString& Name);
	static bool HasBaseColorTexture(const TArray<UMaterialInterface*>& Materials);
	/** The texture's larger side in pixels: its source's, else its surface's; 0 for none. */
	static int32 TextureSize(const UTexture* Texture);
	/** Names of the distinct textures of the materials larger than the limit, in the order found. */
	static TArray<FString> OversizeTextures(const TArray<UMaterialInterface*>& Materials, int32 Limit);

	// The written file

	/**
	 * Embeds one PNG base colour per slot source into the GLB and links each material named after a
	 * slot to it. On failure the bytes stay as they were and the error says why.
	 */
	static bool ReadBackAndPatch(TArray<uint8>& Bytes, const TMap<FString, FTeskuGlbSlotSource>& SlotSources, FString& OutError);
	/** Game thread: what ReadBackAndPatch embeds for each slot; a texture without a PNG made beforehand is encoded here. */
	static TMap<FString, FTeskuGlbEmbeddedImage> EmbeddedImages(const TMap<FString, FTeskuGlbSlotSource>& SlotSources);
	/** Any thread: ReadBackAndPatch with the images taken beforehand. */
	static bool PatchWithImages(TArray<uint8>& Bytes, const TMap<FString, FTeskuGlbEmbeddedImage>& Images, FString& OutError);

	// The export

	/**
	 * The upload GLB of the parts, checked against the service's limits. Game thread only: what reads
	 * or makes engine objects runs there, the work on the working copy and the PNG encoding on
	 * workers while the loop runs (the Cancelled error when one is cancelled).
	 */
	static TValueOrError<FTeskuGlbExport, FTeskuError> Export(const TArray<FTeskuGlbPart>& Parts, const FTeskuGlbExportOptions& Options);
	/** The move that centres the geometry, when its origin lies outside its bounds grown by 5 % of the largest extent. */
	static bool CentringOffset(const FMeshDescription& Mesh, FVector& OutOffset);
	/** ASCII letters, digits, "_" and "-" kept, anything else "_", at most 60 characters, "mesh" when empty. */
	static FString SafeName(const FString& Name);

	/** The job kind of the export's work on workers. */
	static const TCHAR* WorkJobKind() { return TEXT("glb_export"); }
	/**
	 * Runs Work on a worker (a job of WorkJobKind) while the engine loop runs, or here when it is not
	 * worth a worker, off the game thread, or while an undo step is open (the loop's passes would let
	 * other edits into it). Work may look at the cancel flag it is given. False when the job was cancelled.
	 */
	static bool RunOffGameThread(const FString& Message, bool bWorthAWorker, const TFunction<void(const TFunction<bool()>&)>& Work);
	/**
	 * The same with game-thread work first, in the same job: Step runs on the game thread until it
	 * answers false, each call a task of the loop when Work goes to a worker, so the loop runs
	 * between two calls (none after a cancel); then Work. In place, the calls follow one another.
	 */
	static bool RunOffGameThread(const FString& Message, bool bWorthAWorker, const TFunction<bool()>& Step, const TFunction<void(const TFunction<bool()>&)>& Work);
	/** The same, and BetweenSteps runs on the worker after each call of Step that leaves more, before the next is asked for; never in place. */
	static bool RunOffGameThread(const FString& Message, bool bWorthAWorker, const TFunction<bool()>& Step, const TFunction<void()>& BetweenSteps,
		const TFunction<void(const TFunction<bool()>&)>& Work);
};
