// SComboButton: a button that opens a menu below itself: the menu's content is given or made on
// each opening. It holds a button (with its content and a down arrow), as a search sees it.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Application/IMenu.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SCompoundWidget.h"

DECLARE_DELEGATE_RetVal(TSharedRef<SWidget>, FOnGetContent);
DECLARE_DELEGATE_OneParam(FOnIsOpenChanged, bool);
DECLARE_DELEGATE(FOnComboBoxOpened);

class SLATE_API SComboButton : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SComboButton) : _ComboButtonStyle(nullptr), _ButtonStyle(nullptr), _HasDownArrow(true), _ContentPadding(FMargin(4.0f, 2.0f)), _HAlign(HAlign_Fill), _VAlign(VAlign_Center) {}
		SLATE_STYLE_ARGUMENT(FComboButtonStyle, ComboButtonStyle)
		SLATE_STYLE_ARGUMENT(FButtonStyle, ButtonStyle)
		SLATE_NAMED_SLOT(FArguments, ButtonContent)
		SLATE_NAMED_SLOT(FArguments, MenuContent)
		SLATE_EVENT(FOnGetContent, OnGetMenuContent)
		SLATE_EVENT(FOnIsOpenChanged, OnMenuOpenChanged)
		SLATE_EVENT(FOnComboBoxOpened, OnComboBoxOpened)
		SLATE_ARGUMENT(bool, HasDownArrow)
		SLATE_ATTRIBUTE(FMargin, ContentPadding)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ATTRIBUTE(FSlateColor, ButtonColorAndOpacity)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	bool IsOpen() const;
	/** Opens the menu (content made now) or closes it. */
	void SetIsOpen(bool bInIsOpen);
	void SetMenuContent(TSharedRef<SWidget> InMenuContent) { MenuContent = InMenuContent; }
	void SetOnGetMenuContent(FOnGetContent InOnGetMenuContent) { OnGetMenuContent = InOnGetMenuContent; }
	void SetButtonContent(TSharedRef<SWidget> InContent);
	/** The menu's content while it is open. */
	TSharedPtr<SWidget> GetMenuContent() const;
	const TSharedRef<SButton>& GetButton() const { return Button; }

protected:
	FReply OnButtonClicked();
	TSharedRef<SWidget> MakeButtonRow(const TSharedRef<SWidget>& InContent) const;

	TSharedRef<SButton> Button = TSharedRef<SButton>(new SButton());
	FComboButtonStyle Style;
	TSharedPtr<SWidget> MenuContent;
	FOnGetContent OnGetMenuContent;
	FOnIsOpenChanged OnMenuOpenChanged;
	FOnComboBoxOpened OnComboBoxOpened;
	TSharedPtr<IMenu> OpenMenu;
	bool bHasDownArrow = true;
};
