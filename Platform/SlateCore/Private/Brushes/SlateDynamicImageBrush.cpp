/*
 * Builds image brushes from raw pixels and keeps a process-wide record of them.
 * CreateWithImageData checks the input, makes the brush and enters its resource name in a shared
 * set; the destructor takes the name out again. A separate counter follows the brushes alive, and
 * the testing functions read both. A mutex guards the set, while the counter is atomic and needs
 * no lock.
 */
#include "Brushes/SlateDynamicImageBrush.h"

#include <atomic>
#include <mutex>
#include "Application/SlateApplicationBase.h"
#include "Testing/DynamicImageBrushTesting.h"

namespace Tesku::Private::DynamicImageBrush
{
	/** The renderer's textures by name. Never freed, so brushes destroyed at exit still find it. */
	struct FRendererTextures
	{
		std::mutex Lock;
		TSet<FName> Names;
	};

	// The instance is made on the first call, and the language makes that initialisation
	// thread-safe.
	FRendererTextures& Textures()
	{
		static FRendererTextures* Instance = new FRendererTextures();
		return *Instance;
	}

	std::atomic<int32> GLiveBrushes{0};
}

FSlateDynamicImageBrush::FSlateDynamicImageBrush(FName InResourceName, const FVector2D& InImageSize, TArray<uint8>&& InPixels)
	: Pixels(MoveTemp(InPixels))
{
	ResourceName = InResourceName;
	ImageSize = InImageSize;
	DrawAs = ESlateBrushDrawType::Image;
	ImageType = ESlateBrushImageType::FullColor;
	bIsDynamicallyLoaded = true;
	++Tesku::Private::DynamicImageBrush::GLiveBrushes;
}

FSlateDynamicImageBrush::~FSlateDynamicImageBrush()
{
	using namespace Tesku::Private::DynamicImageBrush;
	--GLiveBrushes;
	std::lock_guard<std::mutex> Guard(Textures().Lock);
	Textures().Names.Remove(ResourceName);
}

TSharedPtr<FSlateDynamicImageBrush> FSlateDynamicImageBrush::CreateWithImageData(const FName InResourceName, const FVector2D& InImageSize,
	const TArray<uint8>& InImageData, const FLinearColor& InTint, ESlateBrushTileType::Type InTiling, ESlateBrushImageType::Type InImageType)
{
	using namespace Tesku::Private::DynamicImageBrush;
	// Pixels become a texture of the renderer, which only an application with windows has.
	if (!FSlateApplicationBase::IsInitialized())
	{
		return nullptr;
	}
	const int64 Width = (int64)InImageSize.X;
	const int64 Height = (int64)InImageSize.Y;
	// The size must be whole, positive and match 4 bytes per pixel: 64 x 32 needs exactly 8192
	// bytes. A width of 64.5 truncates to 64, no longer equals the original and is refused.
	if (Width <= 0 || Height <= 0 || (double)Width != InImageSize.X || (double)Height != InImageSize.Y || Width * Height * 4 != (int64)InImageData.Num())
	{
		return nullptr;
	}
	// The caller keeps its array; the copy is moved into the brush, which then owns the pixels.
	TArray<uint8> Copy = InImageData;
	TSharedRef<FSlateDynamicImageBrush> Brush = MakeShared<FSlateDynamicImageBrush>(InResourceName, InImageSize, MoveTemp(Copy));
	Brush->TintColor = InTint;
	Brush->Tiling = InTiling;
	// Replaces the FullColor that the constructor set.
	Brush->ImageType = InImageType;
	{
		// A name the renderer already holds keeps its first texture.
		std::lock_guard<std::mutex> Guard(Textures().Lock);
		Textures().Names.Add(InResourceName);
	}
	return Brush;
}

namespace UE::Testing
{
	int32 LiveDynamicImageBrushes()
	{
		return Tesku::Private::DynamicImageBrush::GLiveBrushes.load();
	}

	bool HasDynamicImageResource(FName ResourceName)
	{
		using namespace Tesku::Private::DynamicImageBrush;
		std::lock_guard<std::mutex> Guard(Textures().Lock);
		return Textures().Names.Contains(ResourceName);
	}

	int32 DynamicImageResourceCount()
	{
		using namespace Tesku::Private::DynamicImageBrush;
		std::lock_guard<std::mutex> Guard(Textures().Lock);
		// Counts names, not brushes: two live brushes created under one name count as 1 here and
		// as 2 in LiveDynamicImageBrushes.
		return Textures().Names.Num();
	}
}
