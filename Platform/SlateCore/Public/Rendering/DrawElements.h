// FSlateWindowElementList and FSlateDrawElement: what widgets draw in a paint pass, recorded in
// order (nothing is rendered): boxes with their brush, tint and layer, and lines with their points.
// Tests and the window's HTML picture read the records.
#pragma once

#include "CoreMinimal.h"
#include "Layout/PaintGeometry.h"
#include "Misc/EnumClassFlags.h"
#include "Styling/SlateBrush.h"

class SWidget;
class SWindow;
class FSlateWindowElementList;

enum class ESlateDrawEffect : uint8
{
	None = 0,
	NoBlending = 1 << 0,
	PreMultipliedAlpha = 1 << 1,
	NoGamma = 1 << 2,
	InvertAlpha = 1 << 3,
	NoPixelSnapping = 1 << 4,
	DisabledEffect = 1 << 5,
	IgnoreTextureAlpha = 1 << 6,
	ReverseGamma = 1 << 7,
};
ENUM_CLASS_FLAGS(ESlateDrawEffect)

enum class EElementType : uint8
{
	ET_Box,
	ET_Line,
};

class SLATECORE_API FSlateDrawElement
{
public:
	/** A box filled with the brush (a copy is kept), placed and sized by the paint geometry. */
	static void MakeBox(FSlateWindowElementList& ElementList, uint32 InLayer, const FPaintGeometry& PaintGeometry, const FSlateBrush* InBrush,
		ESlateDrawEffect InDrawEffects = ESlateDrawEffect::None, const FLinearColor& InTint = FLinearColor::White);
	/** A line through the points, given in the paint geometry's local space. */
	static void MakeLines(FSlateWindowElementList& ElementList, uint32 InLayer, const FPaintGeometry& PaintGeometry, TArray<FVector2f> Points,
		ESlateDrawEffect InDrawEffects = ESlateDrawEffect::None, const FLinearColor& InTint = FLinearColor::White, bool bAntialias = true,
		float Thickness = 1.0f);

	EElementType GetElementType() const { return ElementType; }
	int32 GetLayer() const { return Layer; }
	const FPaintGeometry& GetPaintGeometry() const { return Geometry; }
	/** Top-left corner in desktop pixels. */
	const FVector2D& GetPosition() const { return Geometry.DrawPosition; }
	const FVector2D& GetLocalSize() const { return Geometry.GetLocalSize(); }
	float GetScale() const { return Geometry.DrawScale; }
	ESlateDrawEffect GetDrawEffects() const { return DrawEffects; }
	const FLinearColor& GetTint() const { return Tint; }
	/** The box's brush as it was when drawn. */
	const FSlateBrush& GetBrush() const { return Brush; }
	const TArray<FVector2f>& GetPoints() const { return Points; }
	bool IsAntialiased() const { return bAntialias; }
	float GetThickness() const { return Thickness; }
	/** The widget whose paint made this element (null outside a widget's paint). */
	const SWidget* GetPainter() const { return Painter; }

private:
	EElementType ElementType = EElementType::ET_Box;
	int32 Layer = 0;
	FPaintGeometry Geometry;
	ESlateDrawEffect DrawEffects = ESlateDrawEffect::None;
	FLinearColor Tint = FLinearColor::White;
	FSlateBrush Brush;
	TArray<FVector2f> Points;
	bool bAntialias = false;
	float Thickness = 1.0f;
	const SWidget* Painter = nullptr;
};

class SLATECORE_API FSlateWindowElementList
{
public:
	explicit FSlateWindowElementList(const TSharedPtr<SWindow>& InPaintWindow = nullptr) : PaintWindow(InPaintWindow) {}
	FSlateWindowElementList(const FSlateWindowElementList&) = delete;
	FSlateWindowElementList& operator=(const FSlateWindowElementList&) = delete;

	SWindow* GetPaintWindow() const { return PaintWindow.Pin().Get(); }
	/** Every element in the order it was made. */
	const TArray<FSlateDrawElement>& GetDrawElements() const { return Elements; }
	void ResetElementList() { Elements.Reset(); }

	/** Set by SWidget::Paint around a widget's own paint, so each element knows who drew it. */
	const SWidget* GetPainter() const { return Painter; }
	void SetPainter(const SWidget* InPainter) { Painter = InPainter; }
	void AddElement(FSlateDrawElement&& Element) { Elements.Add(MoveTemp(Element)); }

private:
	TWeakPtr<SWindow> PaintWindow;
	TArray<FSlateDrawElement> Elements;
	const SWidget* Painter = nullptr;
};
