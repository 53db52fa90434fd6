// SBox: one child with padding and alignment, and overrides of its desired width and height.
#pragma once

#include "CoreMinimal.h"
#include "Types/SlateStructs.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

// Holds one child in a slot of its own, with six optional sizes that bear on the size it desires.
// It derives from the panel base, not the compound widget, so it declares ChildSlot itself and
// shows it to the tree through ChildList. The setters replace attributes or pass on to the slot,
// so a box can be changed after Construct.
class SLATE_API SBox : public SPanel
{
public:
	// The size arguments have no defaults here, so a box made without them carries no constraint,
	// and its padding is zero.
	SLATE_BEGIN_ARGS(SBox) : _HAlign(HAlign_Fill), _VAlign(VAlign_Fill), _Padding(FMargin(0.0f)) {}
		SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ATTRIBUTE(FOptionalSize, WidthOverride)
		SLATE_ATTRIBUTE(FOptionalSize, HeightOverride)
		SLATE_ATTRIBUTE(FOptionalSize, MinDesiredWidth)
		SLATE_ATTRIBUTE(FOptionalSize, MinDesiredHeight)
		SLATE_ATTRIBUTE(FOptionalSize, MaxDesiredWidth)
		SLATE_ATTRIBUTE(FOptionalSize, MaxDesiredHeight)
	SLATE_END_ARGS()

	SBox();
	void Construct(const FArguments& InArgs);

	// Points at a member, so the result is valid only as long as the box itself.
	virtual FChildren* GetChildren() override { return &ChildList; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;

	void SetContent(const TSharedRef<SWidget>& InContent) { ChildSlot[InContent]; }
	// Takes an attribute of an optional size: an unset FOptionalSize lifts the override, which is
	// not the same as a width of 0.
	void SetWidthOverride(const TAttribute<FOptionalSize>& In) { WidthOverride = In; }
	void SetHeightOverride(const TAttribute<FOptionalSize>& In) { HeightOverride = In; }
	void SetMinDesiredWidth(const TAttribute<FOptionalSize>& In) { MinDesiredWidth = In; }
	void SetMinDesiredHeight(const TAttribute<FOptionalSize>& In) { MinDesiredHeight = In; }
	void SetMaxDesiredWidth(const TAttribute<FOptionalSize>& In) { MaxDesiredWidth = In; }
	void SetMaxDesiredHeight(const TAttribute<FOptionalSize>& In) { MaxDesiredHeight = In; }
	void SetPadding(const TAttribute<FMargin>& In) { ChildSlot.SetPadding(In); }
	void SetHAlign(EHorizontalAlignment In) { ChildSlot.SetHorizontalAlignment(In); }
	void SetVAlign(EVerticalAlignment In) { ChildSlot.SetVerticalAlignment(In); }

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	// Members are constructed in the order they are declared, so the slot exists before ChildList;
	// keep the slot first if the list is built from it.
	FSimpleSlot ChildSlot;
	FSingleWidgetChildren ChildList;
	TAttribute<FOptionalSize> WidthOverride;
	TAttribute<FOptionalSize> HeightOverride;
	TAttribute<FOptionalSize> MinDesiredWidth;
	TAttribute<FOptionalSize> MinDesiredHeight;
	TAttribute<FOptionalSize> MaxDesiredWidth;
	TAttribute<FOptionalSize> MaxDesiredHeight;
};
