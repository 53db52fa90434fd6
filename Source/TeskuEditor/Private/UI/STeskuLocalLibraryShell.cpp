/*
 * Builds the local library view's search box and keeps SearchText in step with it. Typing reaches
 * SearchText through the box's change handler; SetSearchText goes the other way, from code to the
 * box.
 */
#include "UI/STeskuLocalLibrary.h"

#include "UI/TeskuUiTags.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/SBoxPanel.h"

void STeskuLocalLibrary::Construct(const FArguments& InArgs)
{
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()
		[
			TeskuUi::Tag(SAssignNew(SearchBox, SSearchBox).OnTextChanged_Lambda([this](const FText& Text) { SearchText = Text.ToString(); }), TEXT("Local.Search"))
		]
	];
}

void STeskuLocalLibrary::SetSearchText(const FString& Text)
{
	SearchText = Text;
	// The box exists only once Construct has run; before that, just the query is stored.
	// SearchText is already set here, so a change handler fired by SetText writes the same text
	// again.
	if (SearchBox.IsValid()) { SearchBox->SetText(FText::FromString(Text)); }
}
