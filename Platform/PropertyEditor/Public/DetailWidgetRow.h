// FDetailWidgetRow: a custom row of a details category: a name and a value, or one widget for the
// whole row, with the text a search of the details matches.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SNullWidget.h"
#include "Widgets/SWidget.h"

class FDetailWidgetRow;

/** One part of a row (name, value or whole row) and how it is placed. */
struct FDetailWidgetDecl
{
	explicit FDetailWidgetDecl(FDetailWidgetRow& InRow) : Row(InRow) {}
	FDetailWidgetDecl(const FDetailWidgetDecl&) = delete;
	FDetailWidgetDecl& operator=(const FDetailWidgetDecl&) = delete;

	/** Sets the part's widget; returns the row, so that `.NameContent()[...].ValueContent()[...]` reads on. */
	FDetailWidgetRow& operator[](const TSharedRef<SWidget>& InWidget);
	FDetailWidgetDecl& MinDesiredWidth(TOptional<float> InWidth) { MinWidth = InWidth; return *this; }
	FDetailWidgetDecl& MaxDesiredWidth(TOptional<float> InWidth) { MaxWidth = InWidth; return *this; }
	FDetailWidgetDecl& HAlign(EHorizontalAlignment InAlignment) { HorizontalAlignment = InAlignment; return *this; }
	FDetailWidgetDecl& VAlign(EVerticalAlignment InAlignment) { VerticalAlignment = InAlignment; return *this; }

	TSharedRef<SWidget> Widget = SNullWidget::NullWidget;
	TOptional<float> MinWidth;
	TOptional<float> MaxWidth;
	EHorizontalAlignment HorizontalAlignment = HAlign_Left;
	EVerticalAlignment VerticalAlignment = VAlign_Center;

private:
	FDetailWidgetRow& Row;
};

class FDetailWidgetRow
{
public:
	FDetailWidgetRow() : NameWidget(*this), ValueWidget(*this), WholeRowWidget(*this) {}
	FDetailWidgetRow(const FDetailWidgetRow&) = delete;
	FDetailWidgetRow& operator=(const FDetailWidgetRow&) = delete;

	FDetailWidgetDecl& NameContent() { return NameWidget; }
	FDetailWidgetDecl& ValueContent() { return ValueWidget; }
	FDetailWidgetDecl& WholeRowContent() { bWholeRow = true; return WholeRowWidget; }
	FDetailWidgetRow& FilterString(const FText& InFilterString) { FilterTextString = InFilterString; return *this; }
	FDetailWidgetRow& Visibility(const TAttribute<EVisibility>& InVisibility) { VisibilityAttr = InVisibility; return *this; }
	FDetailWidgetRow& IsEnabled(const TAttribute<bool>& InEnabled) { EnabledAttr = InEnabled; return *this; }
	FDetailWidgetRow& RowTag(FName InTag) { Tag = InTag; return *this; }

	FDetailWidgetDecl NameWidget;
	FDetailWidgetDecl ValueWidget;
	FDetailWidgetDecl WholeRowWidget;
	FText FilterTextString;
	TAttribute<EVisibility> VisibilityAttr = EVisibility::Visible;
	TAttribute<bool> EnabledAttr = true;
	FName Tag;
	bool bWholeRow = false;
	bool bForAdvanced = false;
};

inline FDetailWidgetRow& FDetailWidgetDecl::operator[](const TSharedRef<SWidget>& InWidget)
{
	Widget = InWidget;
	return Row;
}
