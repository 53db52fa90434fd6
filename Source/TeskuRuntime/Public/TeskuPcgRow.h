// FTeskuPcgRow: one imported asset as a row of a procedural-placement data table. List fields are
// comma-wrapped lower-case strings (",floor,table,"), since placement attributes cannot be arrays.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DataTable.h"
#include "UObject/SoftObjectPtr.h"
#include "TeskuPcgRow.generated.h"

class UStaticMesh;

/** One imported asset as a row of a PCG-ready data table. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuPcgRow : public FTableRowBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuPcgRow)

	/** The imported static mesh. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	TSoftObjectPtr<UStaticMesh> Mesh;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString AssetId;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString DisplayName;
	/** Category token of the enrichment (furniture, kitchenware ...). */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FName Category;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FName Subcategory;
	/** Where the object is normally found, comma-wrapped; "" when unknown. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Placements;
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FName MaterialClass;
	/** Width, depth and height of the imported mesh, in metres. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FVector SizeM = FVector::ZeroVector;
	/** The longest side, in metres, for size filters. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float MaxSizeM = 0.0f;
	/** Enrichment tags and gameplay tags, comma-wrapped. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	FString Tags;
	/** Authored density, 0 when unknown. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float DensityKgM3 = 0.0f;
	/** Minted with a rigid body and colliders. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	bool bSimReady = false;
	/** Selection weight for placement matching; free for the user to edit. */
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Tesku")
	float Weight = 1.0f;
};
