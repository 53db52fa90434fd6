/*
 * Renders static meshes to small pictures and shows them in Slate widgets. Making a widget queues
 * its thumbnail with the pool, whose ticker later calls RenderThumbnail, and the result is kept as
 * a brush on the thumbnail. The widget asks for that brush through a weak pointer, so a picture
 * made later appears without rebuilding the widget. Pool, queue and widget hold thumbnails weakly,
 * so whoever made a thumbnail must keep it alive for its picture to show.
 */
#include "AssetThumbnail.h"

#include "Brushes/SlateDynamicImageBrush.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "HAL/PlatformTime.h"
#include "Rendering/SceneRendering.h"
#include "Testing/AssetThumbnailTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SCompoundWidget.h"

namespace UE::Private::AssetThumbnail
{
	/** The thumbnail's widget: a box of its size with the thumbnail's picture; it keeps what it shows so tests can read it. */
	class SAssetThumbnail : public SCompoundWidget
	{
	public:
		SLATE_BEGIN_ARGS(SAssetThumbnail) {}
		SLATE_END_ARGS()

		void Construct(const FArguments& InArgs, const UE::Testing::FAssetThumbnailWidgetRecord& InRecord, const TSharedRef<FAssetThumbnail>& InThumbnail)
		{
			Record = InRecord;
			Thumbnail = InThumbnail;
			// The lambda captures this weak pointer; a strong one would make the image keep the
			// thumbnail alive. Once the thumbnail is gone, the image gets a null brush.
			const TWeakPtr<FAssetThumbnail> Weak = InThumbnail;
			ChildSlot[SNew(SBox).WidthOverride((float)Record.Size.X).HeightOverride((float)Record.Size.Y)
				[SNew(SImage).Image_Lambda([Weak]() -> const FSlateBrush* {
					const TSharedPtr<FAssetThumbnail> Pinned = Weak.Pin();
					return Pinned ? Pinned->GetBrush() : nullptr;
				})]];
		}

		UE::Testing::FAssetThumbnailWidgetRecord Record;
		TWeakPtr<FAssetThumbnail> Thumbnail;
	};

	/** How a mesh's thumbnail sees it: from the front, a little to the side and above, its bounds filling a 30-degree view. */
	FSceneRenderParams MeshView(const FBoxSphereBounds& Bounds)
	{
		FSceneRenderParams View;
		View.FOVDegrees = 30.0f;
		View.Rotation = FRotator(-20.0, -135.0, 0.0);
		// The floor of 1 keeps the camera off the mesh's centre when the bounds are empty.
		const double Radius = FMath::Max(Bounds.SphereRadius, 1.0);
		// A sphere just touches the view cone at radius / sin(half angle), and 5 percent is added
		// as a margin. For radius 100 and a half angle of 15 degrees that is 386.4 * 1.05, about
		// 405.7 units.
		const double Distance = Radius / FMath::Sin(FMath::DegreesToRadians(View.FOVDegrees * 0.5)) * 1.05;
		View.Location = Bounds.Origin - View.Rotation.Vector() * Distance;
		return View;
	}

	// Renders through a temporary component in the transient package, so no level or saved package
	// is touched. The component is marked as garbage whether or not the render worked.
	bool RenderMesh(UStaticMesh& Mesh, FIntPoint Size, TArray<FColor>& OutPixels)
	{
		UStaticMeshComponent* Component = NewObject<UStaticMeshComponent>(GetTransientPackage());
		Component->SetStaticMesh(&Mesh);
		const FBoxSphereBounds Bounds = Component->CalcBounds(FTransform::Identity);
		const UPrimitiveComponent* Components[] = {Component};
		const bool bRendered = UE::Engine::Rendering::RenderPreview(Components, MeshView(Bounds), Size, OutPixels);
		Component->MarkAsGarbage();
		return bRendered;
	}
}

FAssetThumbnailPool::FAssetThumbnailPool(uint32 InNumInPool, double InMaxFrameTimeAllowance, uint32 InMaxRealTimeThumbnailsPerFrame)
	: NumInPool(InNumInPool), MaxFrameTimeAllowance(InMaxFrameTimeAllowance), MaxRealTimeThumbnailsPerFrame(InMaxRealTimeThumbnailsPerFrame)
{
	// The lambda holds a bare pointer to the pool, so the destructor must remove the ticker.
	// Returning true keeps it running.
	TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("AssetThumbnailPool"), 0.0f, [this](float DeltaTime)
	{
		Tick(DeltaTime);
		return true;
	});
}

FAssetThumbnailPool::~FAssetThumbnailPool()
{
	FTSTicker::RemoveTicker(TickerHandle);
}

// AddUnique keeps a thumbnail from waiting twice.
void FAssetThumbnailPool::RequestRender(const TSharedRef<FAssetThumbnail>& Thumbnail)
{
	Pending.AddUnique(Thumbnail);
}

// Takes thumbnails in the order they were requested. An entry leaves the queue before it renders,
// so a failed render is not tried again, and expired entries are dropped. Time is checked after a
// render: with 0.005 seconds allowed and renders of 3 ms, the second one still runs and the loop
// stops at 6 ms.
void FAssetThumbnailPool::Tick(float)
{
	const double Start = FPlatformTime::Seconds();
	while (!Pending.IsEmpty())
	{
		const TSharedPtr<FAssetThumbnail> Next = Pending[0].Pin();
		Pending.RemoveAt(0);
		if (!Next) { continue; }
		Next->RenderThumbnail();
		if (FPlatformTime::Seconds() - Start >= MaxFrameTimeAllowance) { break; }
	}
}

FAssetThumbnail::FAssetThumbnail(const FAssetData& InAsset, uint32 InWidth, uint32 InHeight, const TSharedPtr<FAssetThumbnailPool>& InThumbnailPool)
	: AssetData(InAsset), Width(InWidth), Height(InHeight), Pool(InThumbnailPool)
{
}

FAssetThumbnail::~FAssetThumbnail() = default;

const FSlateBrush* FAssetThumbnail::GetBrush() const
{
	return Brush.Get();
}

bool FAssetThumbnail::RenderThumbnail()
{
	using namespace UE::Private::AssetThumbnail;
	// Limits the picture, not the widget, to between 1 and 1024 pixels a side: a width of 0
	// renders as 1, and 2000 as 1024.
	const FIntPoint Size((int32)FMath::Clamp<uint32>(Width, 1, 1024), (int32)FMath::Clamp<uint32>(Height, 1, 1024));
	// The class is tested on the asset data first, so that assets of other kinds are not loaded
	// just to be turned down.
	UStaticMesh* Mesh = AssetData.IsInstanceOf(UStaticMesh::StaticClass()) ? Cast<UStaticMesh>(AssetData.GetAsset()) : nullptr;
	TArray<FColor> Pixels;
	// Leaving here keeps an earlier brush, if there is one.
	if (!Mesh || !RenderMesh(*Mesh, Size, Pixels)) { return false; }
	TArray<uint8> Bytes;
	Bytes.SetNumUninitialized(Pixels.Num() * 4);
	for (int32 Index = 0; Index < Pixels.Num(); ++Index)
	{
		const FColor& Pixel = Pixels[Index];
		// The brush takes its bytes in blue, green, red, alpha order. Alpha is set to 255, so the
		// picture is opaque whatever the renderer left there.
		Bytes[Index * 4] = Pixel.B;
		Bytes[Index * 4 + 1] = Pixel.G;
		Bytes[Index * 4 + 2] = Pixel.R;
		Bytes[Index * 4 + 3] = 255;
	}
	// The address makes the name differ between two live thumbnails of the same asset.
	const FName ResourceName(*FString::Printf(TEXT("AssetThumbnail_%s_%p"), *AssetData.GetObjectPathString(), this));
	Brush = FSlateDynamicImageBrush::CreateWithImageData(ResourceName, FVector2D(Size.X, Size.Y), Bytes);
	return Brush.IsValid();
}

// The thumbnail must already be owned by a shared pointer, because AsShared is used for the
// request and the widget.
TSharedRef<SWidget> FAssetThumbnail::MakeThumbnailWidget(const FAssetThumbnailConfig& InConfig)
{
	UE::Testing::FAssetThumbnailWidgetRecord Record;
	Record.AssetData = AssetData;
	Record.Size = GetSize();
	Record.bAllowFadeIn = InConfig.bAllowFadeIn;
	Record.Pool = Pool;
	// The flag is set on the first request and stays set, so further widgets of this thumbnail
	// share one render. A null or destroyed pool means rendering right here.
	if (!Brush && !bRenderRequested && !InConfig.bForceGenericThumbnail)
	{
		bRenderRequested = true;
		if (const TSharedPtr<FAssetThumbnailPool> Pinned = Pool.Pin()) { Pinned->RequestRender(AsShared()); }
		else { RenderThumbnail(); }
	}
	using UE::Private::AssetThumbnail::SAssetThumbnail;
	return SNew(SAssetThumbnail, Record, AsShared());
}

TOptional<UE::Testing::FAssetThumbnailWidgetRecord> UE::Testing::ReadAssetThumbnailWidget(const TSharedRef<SWidget>& Widget)
{
	// The type name is what makes the static casts below valid; other widgets give an empty
	// result.
	if (Widget->GetTypeAsString() != TEXT("SAssetThumbnail")) { return {}; }
	using UE::Private::AssetThumbnail::SAssetThumbnail;
	FAssetThumbnailWidgetRecord Record = StaticCastSharedRef<SAssetThumbnail>(Widget)->Record;
	const TSharedPtr<FAssetThumbnail> Thumbnail = StaticCastSharedRef<SAssetThumbnail>(Widget)->Thumbnail.Pin();
	const FSlateDynamicImageBrush* Brush = Thumbnail ? static_cast<const FSlateDynamicImageBrush*>(Thumbnail->GetBrush()) : nullptr;
	// Pixels are copied when the brush holds four bytes for each pixel of the recorded size, 16384
	// for 64 by 64; otherwise Picture stays empty.
	if (Brush && Brush->GetPixels().Num() == Record.Size.X * Record.Size.Y * 4)
	{
		const TArray<uint8>& Bytes = Brush->GetPixels();
		for (int32 Index = 0; Index < Record.Size.X * Record.Size.Y; ++Index)
		{
			// Index 2 is red and index 0 blue, which undoes the byte order RenderThumbnail writes.
			Record.Picture.Add(FColor(Bytes[Index * 4 + 2], Bytes[Index * 4 + 1], Bytes[Index * 4], Bytes[Index * 4 + 3]));
		}
	}
	return Record;
}
