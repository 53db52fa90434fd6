// FTeskuImportPlacing: puts an import into the editor's level: copies of one mesh in a row, one group
// of kept parts, or a group per entity; rests them on the ground, tilts them to a gentle slope and
// selects them. Every placing is one undo step. Game thread.
#pragma once

#include "CoreMinimal.h"

class AActor;
class UStaticMesh;
struct FTeskuImportContext;
struct FTeskuImportOptions;
struct FTeskuImportResult;
struct FTeskuImportedMesh;

class TESKUEDITOR_API FTeskuImportPlacing
{
public:
	static constexpr int32 MaxCopies = 1000;
	/** The gap between copies, in centimetres. */
	static constexpr double CopyGapCm = 30.0;

	static void PlaceSingleMesh(UStaticMesh* Mesh, FTeskuImportContext& Context);
	static void PlaceKeptParts(const TArray<FTeskuImportedMesh>& Parts, FTeskuImportContext& Context);
	static void PlaceEntities(const TArray<FTeskuImportedMesh>& Entities, FTeskuImportContext& Context);
	/** The labels and paths of the actors into the result. */
	static void RecordPlacedActors(FTeskuImportResult& Result, const TArray<AActor*>& Actors);

	static TArray<AActor*> SpawnCopies(UStaticMesh* Mesh, const FTeskuImportOptions& Options, const FString& Name, bool bMovable, TArray<FString>& Warnings);
	static TArray<TPair<AActor*, AActor*>> SpawnKeptParts(const FString& Name, const TArray<FTeskuImportedMesh>& Parts, const FTeskuImportOptions& Options,
		bool bMovable, TArray<FString>& Warnings);
	static TArray<TPair<AActor*, AActor*>> SpawnEntities(const TArray<FTeskuImportedMesh>& Entities, const FTeskuImportOptions& Options, bool bMovable,
		TArray<FString>& Warnings);

	/** Tilts the actors to the surface under them when its slope is 1 to 45 degrees; true when turned. */
	static bool AlignToSurface(const TArray<AActor*>& Actors);
	/** Moves the actors so their bottom rests on what is under them (height 0 over nothing); the move in centimetres. */
	static double SetOnGround(const TArray<AActor*>& Actors);
	static void SelectAndFocus(const TArray<AActor*>& Actors);
};
