// FAssetThumbnailPool and FAssetThumbnail: the editor's rendered pictures of assets. Nothing is
// rendered here: a thumbnail's widget is a box of the thumbnail's size that remembers its asset,
// and the pool only keeps the limits it was made with (tests read both through
// Testing/AssetThumbnailTesting.h).
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

class SWidget;

/** How a thumbnail's widget looks; the stand-in keeps what its callers set. */
struct FAssetThumbnailConfig
{
	bool bAllowFadeIn = false;
	bool bForceGenericThumbnail = false;
	bool bAllowHintText = true;
	bool bAllowRealTimeOnHovered = true;
};

/** The shared renderer budget of a set of thumbnails. */
class UNREALED_API FAssetThumbnailPool
{
public:
	FAssetThumbnailPool(uint32 InNumInPool, double InMaxFrameTimeAllowance = 0.005, uint32 InMaxRealTimeThumbnailsPerFrame = 3);
	~FAssetThumbnailPool();

	uint32 GetNumInPool() const { return NumInPool; }
	double GetMaxFrameTimeAllowance() const { return MaxFrameTimeAllowance; }
	uint32 GetMaxRealTimeThumbnailsPerFrame() const { return MaxRealTimeThumbnailsPerFrame; }

private:
	uint32 NumInPool;
	double MaxFrameTimeAllowance;
	uint32 MaxRealTimeThumbnailsPerFrame;
};

/** One asset's picture at a size, drawn from a pool. */
class UNREALED_API FAssetThumbnail : public TSharedFromThis<FAssetThumbnail>
{
public:
	FAssetThumbnail(const FAssetData& InAsset, uint32 InWidth, uint32 InHeight, const TSharedPtr<FAssetThumbnailPool>& InThumbnailPool);
	~FAssetThumbnail();

	FIntPoint GetSize() const { return FIntPoint((int32)Width, (int32)Height); }
	const FAssetData& GetAssetData() const { return AssetData; }
	void SetAsset(const FAssetData& InAssetData) { AssetData = InAssetData; }

	/** A widget of the thumbnail's size showing the asset. */
	TSharedRef<SWidget> MakeThumbnailWidget(const FAssetThumbnailConfig& InConfig = FAssetThumbnailConfig());

private:
	FAssetData AssetData;
	uint32 Width;
	uint32 Height;
	TWeakPtr<FAssetThumbnailPool> Pool;
};
