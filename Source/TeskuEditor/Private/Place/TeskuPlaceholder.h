// ATeskuPlaceholder: a box in the level that stands for a Tesku asset: while the asset is
// downloaded and imported (a coloured outline with its name, picture, status and progress), or as
// a grey blockout that says in its description what should stand there. Editor only.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "UObject/WeakObjectPtrTemplates.h"

#include "TeskuPlaceholder.generated.h"

class UBillboardComponent;
class UBoxComponent;
class UMaterialInstanceDynamic;
class USceneComponent;
class UStaticMeshComponent;
class UTextRenderComponent;
class UTexture2D;

/**
 * A box that stands for a Tesku asset. Two uses: while a library asset is downloaded and imported
 * it shows the asset's name, size, picture and progress where the asset will stand; as a blockout
 * it holds the place of an asset nobody has chosen yet, described in Details > Tesku.
 */
UCLASS(DisplayName = "Tesku Placeholder", Config = Engine)
class TESKUEDITOR_API ATeskuPlaceholder : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ATeskuPlaceholder, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuEditor"), TESKUEDITOR_API)

public:
	explicit ATeskuPlaceholder(const FObjectInitializer& ObjectInitializer);

	// Look.
	static const FLinearColor DownloadColour;
	static const FLinearColor BlockoutColour;
	static const FLinearColor FailedColour;
	static const FLinearColor TrackColour;
	static const FColor FailedWriting;
	static constexpr float LabelWorldSize = 9.0f;
	static constexpr double LineHeight = 9.9;
	static constexpr float OutlineThickness = 1.5f;
	static constexpr double TrackLength = 40.0;
	static constexpr double PictureWidth = 45.0;
	static constexpr double BadgeWidth = 6.0;
	static constexpr int32 MaxShownDescription = 60;
	/** Tag of components the measured bounds leave out. */
	static FName NotBoundsTag() { return FName(TEXT("TeskuNotBounds")); }

	/** The asset it stands for; empty for a blockout, and until a drop gives it one. */
	FString AssetId;
	FString AssetName;
	/** A blockout: what it stands for ("a rustic oak dining table for six"). */
	FString Description;

	void SetAsset(const FString& Name, const TOptional<FVector>& InSize);
	/** Progress is clamped to 0..1 and dropped when failed; the same values again draw nothing. */
	void SetStatus(const FText& Status, bool bInFailed, const TOptional<float>& InProgress);
	void SetPicture(UTexture2D* Texture);
	void SetBadge(UTexture2D* Texture);
	/** Turns the writing, bar and badge towards the point (yaw only). */
	void FaceCamera(const FVector& Point);
	/** Stands in for the blockout, which is hidden in the editor until this placeholder goes. */
	void SetBlockout(AActor* Blockout, bool bFit);
	bool IsDownload() const;
	/** Height of the picture's lower edge over the top line of writing, cm. */
	double PictureGap() const;
	void UpdateVisuals();

	const FVector& GetSize() const { return Size; }
	void SetSize(const FVector& InSize) { Size = InSize; }
	bool IsBlockout() const { return !IsDownload(); }
	/** Times UpdateVisuals drew. */
	int32 GetRedrawCount() const { return RedrawCount; }

	// The engine's moments.
	void PostActorCreated() override;
	void OnConstruction(const FTransform& Transform) override;
	void PostLoad() override;
	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;
	void Destroyed() override;

	TWeakObjectPtr<AActor> HiddenBlockout;
	bool bHasBlockout = false;
	bool bFitToBlockout = false;
	bool bFromDrop = false;
	TOptional<float> Progress;
	FText StatusText;
	bool bSizeKnown = false;
	bool bFailed = false;

	USceneComponent* GetRoot() const { return Root; }
	UStaticMeshComponent* GetBox() const { return Box; }
	UTextRenderComponent* GetLabel() const { return Label; }
	UBillboardComponent* GetPicture() const { return Picture; }
	UBoxComponent* GetOutline() const { return Outline; }
	UStaticMeshComponent* GetBarTrack() const { return BarTrack; }
	UStaticMeshComponent* GetBarFill() const { return BarFill; }
	UBillboardComponent* GetBadge() const { return Badge; }
	UMaterialInstanceDynamic* GetBoxMaterial() const { return BoxMaterial; }

private:
	friend struct FTeskuPlaceholderTable;
	/** The text lines under the picture. */
	int32 LineCount() const;

	/** Its box, cm (width, depth, height). Saved for a blockout. */
	FVector Size = FVector(50.0, 50.0, 50.0);
	USceneComponent* Root = nullptr;
	UStaticMeshComponent* Box = nullptr;
	UTextRenderComponent* Label = nullptr;
	UBillboardComponent* Picture = nullptr;
	UBoxComponent* Outline = nullptr;
	UStaticMeshComponent* BarTrack = nullptr;
	UStaticMeshComponent* BarFill = nullptr;
	UBillboardComponent* Badge = nullptr;
	UMaterialInstanceDynamic* BoxMaterial = nullptr;
	UMaterialInstanceDynamic* TrackMaterial = nullptr;
	UMaterialInstanceDynamic* FillMaterial = nullptr;
	int32 RedrawCount = 0;
};
