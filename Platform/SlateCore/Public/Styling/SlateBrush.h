// FSlateBrush: how an area is filled, kept as a record (nothing is drawn): an image by path, a
// colour, or a rounded box with its radius and outline.
#pragma once

#include "CoreMinimal.h"
#include "Layout/Margin.h"
#include "Styling/SlateColor.h"

class UObject;

namespace ESlateBrushDrawType
{
	enum Type : uint8 { NoDrawType, Box, Border, Image, RoundedBox };
}

namespace ESlateBrushTileType
{
	enum Type : uint8 { NoTile, Horizontal, Vertical, Both };
}

namespace ESlateBrushImageType
{
	enum Type : uint8 { NoImage, FullColor, Linear, Vector };
}

namespace ESlateBrushRoundingType
{
	enum Type : uint8 { FixedRadius, HalfHeightRadius };
}

/** The rounded corners and the outline of a rounded-box brush. */
struct FSlateBrushOutlineSettings
{
	FSlateBrushOutlineSettings() = default;
	FSlateBrushOutlineSettings(float Radius) : CornerRadii(Radius, Radius, Radius, Radius) {}
	FSlateBrushOutlineSettings(float Radius, const FSlateColor& InColor, float InWidth)
		: CornerRadii(Radius, Radius, Radius, Radius), Color(InColor), Width(InWidth)
	{
	}

	/** Top left, top right, bottom right, bottom left. */
	FVector4 CornerRadii = FVector4(0.0, 0.0, 0.0, 0.0);
	FSlateColor Color = FLinearColor::Transparent;
	float Width = 0.0f;
	ESlateBrushRoundingType::Type RoundingType = ESlateBrushRoundingType::HalfHeightRadius;
	bool bUseBrushTransparency = false;

	bool operator==(const FSlateBrushOutlineSettings& Other) const
	{
		return CornerRadii == Other.CornerRadii && Color == Other.Color && Width == Other.Width && RoundingType == Other.RoundingType;
	}
};

struct SLATECORE_API FSlateBrush
{
	FSlateBrush() = default;
	virtual ~FSlateBrush() = default;

	FVector2D ImageSize = FVector2D(32.0, 32.0);
	FMargin Margin;
	FSlateColor TintColor = FLinearColor::White;
	FSlateBrushOutlineSettings OutlineSettings;
	ESlateBrushDrawType::Type DrawAs = ESlateBrushDrawType::Image;
	ESlateBrushTileType::Type Tiling = ESlateBrushTileType::NoTile;
	ESlateBrushImageType::Type ImageType = ESlateBrushImageType::NoImage;

	const FName GetResourceName() const { return ResourceName; }
	void SetResourceName(FName InName) { ResourceName = InName; }
	/** The image file a brush draws, or empty. */
	FString GetImagePath() const { return ResourceName.IsNone() ? FString() : ResourceName.ToString(); }
	/** The object the brush draws (a texture), not kept alive by the brush: its owner keeps it. */
	UObject* GetResourceObject() const { return ResourceObject; }
	void SetResourceObject(UObject* InResourceObject) { ResourceObject = InResourceObject; }
	bool HasUObject() const { return ResourceObject != nullptr; }
	/** The part of the image drawn, in 0..1; an unset box draws all of it. */
	const FBox2f& GetUVRegion() const { return UVRegion; }
	void SetUVRegion(const FBox2f& InUVRegion) { UVRegion = InUVRegion; }
	bool IsDynamicallyLoaded() const { return bIsDynamicallyLoaded; }

	bool operator==(const FSlateBrush& Other) const
	{
		return ImageSize == Other.ImageSize && Margin == Other.Margin && TintColor == Other.TintColor && OutlineSettings == Other.OutlineSettings
			&& DrawAs == Other.DrawAs && Tiling == Other.Tiling && ImageType == Other.ImageType && ResourceName == Other.ResourceName
			&& ResourceObject == Other.ResourceObject && UVRegion == Other.UVRegion;
	}

	/** A brush that draws nothing. */
	static const FSlateBrush* GetNoBrush();

protected:
	FName ResourceName;
	UObject* ResourceObject = nullptr;
	FBox2f UVRegion;
	bool bIsDynamicallyLoaded = false;
};

/** A picture from a file (PNG and the like). */
struct FSlateImageBrush : public FSlateBrush
{
	FSlateImageBrush(const FString& InImagePath, const FVector2D& InImageSize, const FSlateColor& InTint = FLinearColor::White,
		ESlateBrushTileType::Type InTiling = ESlateBrushTileType::NoTile)
	{
		ResourceName = FName(*InImagePath);
		ImageSize = InImageSize;
		TintColor = InTint;
		Tiling = InTiling;
		ImageType = ESlateBrushImageType::FullColor;
	}
};

/** A vector picture (SVG), kept by its path and never rasterised here. */
struct FSlateVectorImageBrush : public FSlateBrush
{
	FSlateVectorImageBrush(const FString& InImagePath, const FVector2D& InImageSize, const FSlateColor& InTint = FLinearColor::White,
		ESlateBrushTileType::Type InTiling = ESlateBrushTileType::NoTile)
	{
		ResourceName = FName(*InImagePath);
		ImageSize = InImageSize;
		TintColor = InTint;
		Tiling = InTiling;
		ImageType = ESlateBrushImageType::Vector;
	}
};

/** A stretchable box from a picture, with the margins that do not stretch. */
struct FSlateBoxBrush : public FSlateBrush
{
	FSlateBoxBrush(const FString& InImagePath, const FMargin& InMargin, const FSlateColor& InTint = FLinearColor::White)
	{
		ResourceName = FName(*InImagePath);
		Margin = InMargin;
		TintColor = InTint;
		DrawAs = ESlateBrushDrawType::Box;
		ImageType = ESlateBrushImageType::FullColor;
	}
};

/** A flat colour. */
struct FSlateColorBrush : public FSlateBrush
{
	FSlateColorBrush(const FLinearColor& InColor)
	{
		TintColor = InColor;
		ImageSize = FVector2D(0.0, 0.0);
		DrawAs = ESlateBrushDrawType::Image;
		ResourceName = FName(TEXT("WhiteTexture"));
		ImageType = ESlateBrushImageType::FullColor;
	}
};

/** A box with rounded corners, a fill and an optional outline. */
struct FSlateRoundedBoxBrush : public FSlateBrush
{
	FSlateRoundedBoxBrush(const FSlateColor& InFill, float InRadius, const FSlateColor& InOutline = FLinearColor::Transparent,
		float InOutlineWidth = 0.0f, const FVector2D& InImageSize = FVector2D(0.0, 0.0))
	{
		TintColor = InFill;
		OutlineSettings = FSlateBrushOutlineSettings(InRadius, InOutline, InOutlineWidth);
		OutlineSettings.RoundingType = ESlateBrushRoundingType::FixedRadius;
		ImageSize = InImageSize;
		DrawAs = ESlateBrushDrawType::RoundedBox;
	}
	/** Corners at half the height (a pill). */
	explicit FSlateRoundedBoxBrush(const FSlateColor& InFill)
	{
		TintColor = InFill;
		ImageSize = FVector2D(0.0, 0.0);
		DrawAs = ESlateBrushDrawType::RoundedBox;
	}
};

/** A brush that draws nothing. */
struct FSlateNoResource : public FSlateBrush
{
	FSlateNoResource(const FVector2D& InImageSize = FVector2D(0.0, 0.0))
	{
		ImageSize = InImageSize;
		DrawAs = ESlateBrushDrawType::NoDrawType;
	}
};
