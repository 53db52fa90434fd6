#include "Brushes/SlateDynamicImageBrush.h"

#include "Application/SlateApplicationBase.h"

FSlateDynamicImageBrush::FSlateDynamicImageBrush(FName InResourceName, const FVector2D& InImageSize, TArray<uint8>&& InPixels)
	: Pixels(MoveTemp(InPixels))
{
	ResourceName = InResourceName;
	ImageSize = InImageSize;
	DrawAs = ESlateBrushDrawType::Image;
	ImageType = ESlateBrushImageType::FullColor;
	bIsDynamicallyLoaded = true;
}

TSharedPtr<FSlateDynamicImageBrush> FSlateDynamicImageBrush::CreateWithImageData(const FName InResourceName, const FVector2D& InImageSize,
	const TArray<uint8>& InImageData, const FLinearColor& InTint, ESlateBrushTileType::Type InTiling, ESlateBrushImageType::Type InImageType)
{
	// Pixels become a texture of the renderer, which only an application with windows has.
	if (!FSlateApplicationBase::IsInitialized())
	{
		return nullptr;
	}
	const int64 Width = (int64)InImageSize.X;
	const int64 Height = (int64)InImageSize.Y;
	if (Width <= 0 || Height <= 0 || (double)Width != InImageSize.X || (double)Height != InImageSize.Y || Width * Height * 4 != (int64)InImageData.Num())
	{
		return nullptr;
	}
	TArray<uint8> Copy = InImageData;
	TSharedRef<FSlateDynamicImageBrush> Brush = MakeShared<FSlateDynamicImageBrush>(InResourceName, InImageSize, MoveTemp(Copy));
	Brush->TintColor = InTint;
	Brush->Tiling = InTiling;
	Brush->ImageType = InImageType;
	return Brush;
}
