// FDecoratedDragDropOp: a drag whose cursor decorator shows an icon and a text that drop targets
// can change while they are hovered (and reset when they are left).
#pragma once

#include "CoreMinimal.h"
#include "Input/DragAndDrop.h"
#include "Styling/SlateBrush.h"

class SLATE_API FDecoratedDragDropOp : public FDragDropOperation
{
public:
	DRAG_DROP_OPERATOR_TYPE(FDecoratedDragDropOp, FDragDropOperation)

	static TSharedRef<FDecoratedDragDropOp> New(const FText& InHoverText, const FSlateBrush* InIcon);

	virtual TSharedPtr<SWidget> GetDefaultDecorator() const override;

	void SetToolTip(const FText& InHoverText, const FSlateBrush* InIcon) { CurrentHoverText = InHoverText; CurrentIconBrush = InIcon; }
	void ResetToDefaultToolTip() { CurrentHoverText = DefaultHoverText; CurrentIconBrush = DefaultHoverIcon; }
	/** The current text and icon become the defaults. */
	void SetupDefaults() { DefaultHoverText = CurrentHoverText; DefaultHoverIcon = CurrentIconBrush; }
	FText GetHoverText() const { return CurrentHoverText; }
	const FSlateBrush* GetIcon() const { return CurrentIconBrush; }

	FText CurrentHoverText;
	const FSlateBrush* CurrentIconBrush = nullptr;
	FText DefaultHoverText;
	const FSlateBrush* DefaultHoverIcon = nullptr;
};
