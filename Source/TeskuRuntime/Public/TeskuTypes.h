// The value records and enums of an imported asset's metadata: vocabulary terms, materials, what a
// material slot is made of, physics facts and lineage. They are stored with the asset by field name
// and type, so names and types here are the stored form of every imported asset.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "TeskuTypes.generated.h"

/** How much physics a minted package carries. */
UENUM(BlueprintType)
enum class ETeskuSimReadyLevel : uint8
{
	VisualOnly = 0 UMETA(DisplayName = "Visual only", ToolTip = "No physics authored at all."),
	CollidersOnly = 1 UMETA(DisplayName = "Colliders only", ToolTip = "Colliders but no rigid body: it blocks, it does not move."),
	SimReady = 2 UMETA(DisplayName = "Sim ready", ToolTip = "Rigid body and colliders: simulates straight away."),
};
DECLARE_ENUM(ETeskuSimReadyLevel, TESKURUNTIME_API)

/** The physics approximation token of a collider prim; Unknown for any other token. */
UENUM(BlueprintType)
enum class ETeskuColliderApproximation : uint8
{
	None = 0,
	ConvexHull = 1,
	ConvexDecomposition = 2,
	MeshSimplification = 3,
	BoundingCube = 4,
	BoundingSphere = 5,
	Sdf = 6,
	Unknown = 7,
};
DECLARE_ENUM(ETeskuColliderApproximation, TESKURUNTIME_API)

/** A labelled term from the enrichment taxonomy: a human value, a machine token and a Wikidata Q-code. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuTerm
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuTerm)

	/** The human-readable value. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Value;
	/** The machine token (such as metal_brass). */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Token;
	/** The Wikidata item id of the term; empty when there is none. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString QCode;
	/** Who stated it: vlm (a vision model), derived or pipeline. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Source;

	/** True when the value or the token is set; a Q-code or source alone is not a term. */
	bool IsSet() const;
};

/** One material class from enrichment `materials[]`. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuMaterialInfo
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuMaterialInfo)

	/** The substrate, such as metal_brass or oak. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FTeskuTerm Substrate;
	/** A finer substrate. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FTeskuTerm SubstrateDetail;
	/** The class, such as metal, wood or glass. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FTeskuTerm MaterialClass;
	/** The finish, such as gloss or painted. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FTeskuTerm Finish;
};

/** What one material slot of an imported mesh is made of, with an optional per-texel class mask. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuSlotMaterial
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuSlotMaterial)

	/** The mesh's material slot name ("default" for a single material). */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FName SlotName;
	/** Material class token (metal, wood, glass ...); empty when unknown. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString MaterialClass;
	/** Substrate token (metal_brass, oak ...); may be empty. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Substrate;
	/** Finish token (gloss, painted ...); may be empty. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Finish;
	/** Index into the asset's (or the look's) Materials; INDEX_NONE when there is no enrichment. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	int32 MaterialIndex = INDEX_NONE;
	/** How the entry was chosen: "name", "asset" or "none". */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString MatchedBy;
	/**
	 * Optional ClassMaskSize x ClassMaskSize grid over the slot's UV square, row-major, row 0 at V = 0:
	 * each byte indexes the asset's Materials, 255 meaning the slot's own entry (MaterialIndex).
	 */
	UPROPERTY(EditAnywhere, Category = "Tesku")
	TArray<uint8> ClassMask;
	/** Side of the mask grid; 0 when there is no mask. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	int32 ClassMaskSize = 0;

	/** True when ClassMaskSize is positive and ClassMask holds exactly its square of bytes. */
	bool HasClassMask() const;
	/** The Materials index of what the slot is made of at a texture coordinate (tiling UVs repeat the grid). */
	int32 MaterialIndexAtUV(const FVector2D& UV) const;
};

/** Physics facts read from the minted USD (enrichment `physics` plus the UsdPhysics APIs). */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuPhysicsInfo
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuPhysicsInfo)

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Preset;
	/** Density from the enrichment, kg/m3. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float DensityKgM3 = 0.0f;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float StaticFriction = 0.0f;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float DynamicFriction = 0.0f;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float Restitution = 0.0f;
	/** The object is a hollow shell. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	bool bHollow = false;
	/** The package authors a rigid body. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	bool bRigidBody = false;
	/** The rigid body is authored kinematic. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	bool bKinematic = false;
	/** `physics:mass` as authored. Known to be density x bounding box, so usually too heavy. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float AuthoredMassKg = 0.0f;
	/** The mass the engine derives from density and simple-collision volume after import. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float EstimatedMassKg = 0.0f;
	/** Authored linear damping; -1 when the package does not author one (0 is a real damping). */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float LinearDamping = -1.0f;
	/** Authored angular damping; -1 when the package does not author one. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float AngularDamping = -1.0f;
	/** Continuous collision detection as authored. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	bool bCcd = false;
	/** The approximation tokens of the package's collider prims. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	TArray<ETeskuColliderApproximation> Approximations;
};

/** Where the asset came from on the service and on disk; drives re-import and retexture branching. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuLineage
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuLineage)

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString ProjectId;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString GraphId;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString NodeId;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString NodeType;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString MeshAssetId;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString PbrAssetId;
	/** The library row the asset came from. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString LibraryAssetId;
	/** Topology, UV and section hash of the mesh; retextures of a mesh share it. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString GeometryKey;
	/** Bounding-box proportions (each size over the largest side), checked with the key. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FVector GeometryAspect = FVector::ZeroVector;
	/** "library", "create", "retexture", "scene_asset" or "pbr". */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Origin;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString UsdAssetIdentifier;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString SourceUsdzPath;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString SourceSha256;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString EnrichedAt;
	/** The surface fingerprint at the last upload, so a retexture can branch from the studio source. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Fingerprint;
	/** Version of the import that wrote the record; 0 means never written. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	int32 ImportVersion = 0;
};
