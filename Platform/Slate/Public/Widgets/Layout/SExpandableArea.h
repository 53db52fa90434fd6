// SExpandableArea: a header that a click expands or collapses, over a body shown only while
// expanded. Made of a border holding a vertical box: the header button, then the body.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SButton;

DECLARE_DELEGATE_OneParam(FOnBooleanValueChanged, bool);

class SLATE_API SExpandableArea : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SExpandableArea) : _BorderImage(nullptr), _InitiallyCollapsed(false), _Padding(FMargin(1.0f)) {}
		/** The area's background; the application's header brush when not given. */
		SLATE_ARGUMENT(const FSlateBrush*, BorderImage)
		SLATE_NAMED_SLOT(FArguments, HeaderContent)
		SLATE_NAMED_SLOT(FArguments, BodyContent)
		SLATE_ATTRIBUTE(FText, AreaTitle)
		SLATE_ARGUMENT(bool, InitiallyCollapsed)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_EVENT(FOnBooleanValueChanged, OnAreaExpansionChanged)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	bool IsExpanded() const { return !bAreaCollapsed; }
	void SetExpanded(bool bExpanded);
	/** The header's button (a click toggles the area). */
	TSharedRef<SButton> GetHeaderButton() const { return HeaderButton.ToSharedRef(); }

protected:
	TSharedPtr<SButton> HeaderButton;
	FOnBooleanValueChanged OnAreaExpansionChanged;
	bool bAreaCollapsed = false;
};
