/*
 * Turns paint requests into draw elements and appends them to a window's element list. Each
 * element takes its painter from the list at the moment it is made, so the list's current painter
 * must be set before the call.
 */
#include "Rendering/DrawElements.h"

void FSlateDrawElement::MakeBox(FSlateWindowElementList& ElementList, uint32 InLayer, const FPaintGeometry& PaintGeometry, const FSlateBrush* InBrush,
	ESlateDrawEffect InDrawEffects, const FLinearColor& InTint)
{
	// A missing brush, or one that draws nothing, makes no element, as a renderer would skip it.
	if (InBrush == nullptr || InBrush->DrawAs == ESlateBrushDrawType::NoDrawType)
	{
		return;
	}
	FSlateDrawElement Element;
	Element.ElementType = EElementType::ET_Box;
	Element.Layer = (int32)InLayer;
	Element.Geometry = PaintGeometry;
	Element.DrawEffects = InDrawEffects;
	Element.Tint = InTint;
	// The brush is copied by value, so the element does not depend on the caller's brush staying
	// alive.
	Element.Brush = *InBrush;
	Element.Painter = ElementList.GetPainter();
	ElementList.AddElement(MoveTemp(Element));
}

void FSlateDrawElement::MakeLines(FSlateWindowElementList& ElementList, uint32 InLayer, const FPaintGeometry& PaintGeometry, TArray<FVector2f> Points,
	ESlateDrawEffect InDrawEffects, const FLinearColor& InTint, bool bAntialias, float Thickness)
{
	// One segment needs two points; with fewer there is nothing to draw.
	if (Points.Num() < 2)
	{
		return;
	}
	FSlateDrawElement Element;
	Element.ElementType = EElementType::ET_Line;
	Element.Layer = (int32)InLayer;
	Element.Geometry = PaintGeometry;
	Element.DrawEffects = InDrawEffects;
	Element.Tint = InTint;
	Element.Points = MoveTemp(Points);
	Element.bAntialias = bAntialias;
	Element.Thickness = Thickness;
	Element.Painter = ElementList.GetPainter();
	ElementList.AddElement(MoveTemp(Element));
}
