// FAssetThumbnailPool and FAssetThumbnail: the editor's rendered pictures of assets. A static
// mesh's thumbnail is the renderer's picture of the mesh, made by its pool a few at a time on the
// engine's ticks (within the pool's time allowance a tick, at least one); other assets show an
// empty box of the thumbnail's size. Tests read what a widget shows through
// Testing/AssetThumbnailTesting.h.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "Containers/Ticker.h"
#include "CoreMinimal.h"

class FAssetThumbnail;
class SWidget;
struct FSlateBrush;
struct FSlateDynamicImageBrush;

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

	/** Renders waiting thumbnails: at least one, then more while the frame's time allowance lasts. */
	void Tick(float DeltaTime);
	/** Thumbnails waiting for their picture. */
	int32 GetNumPending() const { return Pending.Num(); }

private:
	friend class FAssetThumbnail;
	void RequestRender(const TSharedRef<FAssetThumbnail>& Thumbnail);

	uint32 NumInPool;
	double MaxFrameTimeAllowance;
	uint32 MaxRealTimeThumbnailsPerFrame;
	TArray<TWeakPtr<FAssetThumbnail>> Pending;
	FTSTicker::FDelegateHandle TickerHandle;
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

	/** A widget of the thumbnail's size showing the asset; its picture comes when the pool renders it (at once without a pool). */
	TSharedRef<SWidget> MakeThumbnailWidget(const FAssetThumbnailConfig& InConfig = FAssetThumbnailConfig());

	/** The rendered picture; null before it is rendered, and for assets that have no picture. */
	const FSlateBrush* GetBrush() const;
	/** Renders the asset's picture now; false when it has none (not a mesh, or nothing can render). */
	bool RenderThumbnail();

private:
	FAssetData AssetData;
	uint32 Width;
	uint32 Height;
	TWeakPtr<FAssetThumbnailPool> Pool;
	TSharedPtr<FSlateDynamicImageBrush> Brush;
	bool bRenderRequested = false;
};
