// FArrangedChildren: the children a widget placed during arrangement, collapsed ones left out.
#pragma once

#include "CoreMinimal.h"
#include "Layout/ArrangedWidget.h"

class SLATECORE_API FArrangedChildren
{
public:
	/** Adds a child unless it is collapsed. */
	void AddWidget(const FArrangedWidget& InWidget);
	/** Places a child at Offset (Slate units) with Size, in the parent's geometry. */
	void AddWidget(const FGeometry& ParentGeometry, const TSharedRef<SWidget>& InWidget, const FVector2D& Offset, const FVector2D& Size)
	{
		AddWidget(FArrangedWidget(InWidget, ParentGeometry.MakeChild(Size, Offset)));
	}
	void Reserve(int32 Count) { Widgets.Reserve(Count); }
	int32 Num() const { return Widgets.Num(); }
	const FArrangedWidget& operator[](int32 Index) const { return Widgets[Index]; }
	const TArray<FArrangedWidget>& GetInternalArray() const { return Widgets; }

private:
	TArray<FArrangedWidget> Widgets;
};
