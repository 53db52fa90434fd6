/*
 * Shows a button that opens a menu below itself and closes it on the next click. Each click goes
 * through SetIsOpen, which pushes or dismisses the menu and notifies listeners, and OpenMenu holds
 * the one now shown. The button's content is wrapped in a row that can carry a down arrow.
 */
#include "Widgets/Input/SComboButton.h"

#include "Framework/Application/SlateApplication.h"
#include "Styling/AppStyle.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"

void SComboButton::Construct(const FArguments& InArgs)
{
	Style = InArgs._ComboButtonStyle != nullptr ? *InArgs._ComboButtonStyle : FAppStyle::GetWidgetStyle<FComboButtonStyle>(TEXT("ComboButton"));
	// The null widget is stored as an empty pointer, so SetIsOpen can tell that no fixed content
	// was given.
	MenuContent = InArgs._MenuContent.Widget == SNullWidget::NullWidget ? TSharedPtr<SWidget>() : TSharedPtr<SWidget>(InArgs._MenuContent.Widget);
	OnGetMenuContent = InArgs._OnGetMenuContent;
	OnMenuOpenChanged = InArgs._OnMenuOpenChanged;
	OnComboBoxOpened = InArgs._OnComboBoxOpened;
	bHasDownArrow = InArgs._HasDownArrow;

	SButton::FArguments ButtonArgs;
	// Style and bHasDownArrow must be set by now: MakeButtonRow reads both, and the fallback
	// button style points into this widget's Style.
	ButtonArgs.ButtonStyle(InArgs._ButtonStyle != nullptr ? InArgs._ButtonStyle : &Style.ButtonStyle)
		.ContentPadding(InArgs._ContentPadding)
		.ButtonColorAndOpacity(InArgs._ButtonColorAndOpacity.IsSet() ? InArgs._ButtonColorAndOpacity : TAttribute<FSlateColor>(FLinearColor::White))
		.OnClicked(FOnClicked::CreateSP(this, &SComboButton::OnButtonClicked))[MakeButtonRow(InArgs._ButtonContent.Widget)];
	Button->SetWidgetTypeInfo("SButton", __FILE__, __LINE__);
	Button->SWidgetConstruct(ButtonArgs);
	Button->Construct(ButtonArgs);
	ChildSlot[Button];
}

TSharedRef<SWidget> SComboButton::MakeButtonRow(const TSharedRef<SWidget>& InContent) const
{
	TSharedRef<SHorizontalBox> Row = SNew(SHorizontalBox) + SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[InContent];
	if (bHasDownArrow)
	{
		Row->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f, 0.0f, 0.0f))[SNew(SImage).Image(&Style.DownArrowImage)];
	}
	return Row;
}

void SComboButton::SetButtonContent(TSharedRef<SWidget> InContent)
{
	// The row is built anew around the content, so the arrow survives the change.
	Button->SetContent(MakeButtonRow(InContent));
}

bool SComboButton::IsOpen() const
{
	// The menu itself is asked, so one that was dismissed without SetIsOpen counts as closed.
	return OpenMenu.IsValid() && !OpenMenu->IsDismissed();
}

TSharedPtr<SWidget> SComboButton::GetMenuContent() const
{
	return IsOpen() ? OpenMenu->GetContent() : nullptr;
}

void SComboButton::SetIsOpen(bool bInIsOpen)
{
	// Past this check a close request implies a valid OpenMenu, so it can be used below without a
	// null test.
	if (bInIsOpen == IsOpen() || !FSlateApplication::IsInitialized())
	{
		return;
	}
	if (!bInIsOpen)
	{
		OpenMenu->Dismiss();
		// The pointer is dropped before the notification, so a listener that asks IsOpen gets
		// false.
		OpenMenu.Reset();
		OnMenuOpenChanged.ExecuteIfBound(false);
		return;
	}
	// This runs before the content is fetched, so a listener can still refresh what the menu will
	// show. The content delegate then takes precedence over fixed content.
	OnComboBoxOpened.ExecuteIfBound();
	const TSharedRef<SWidget> Content = OnGetMenuContent.IsBound() ? OnGetMenuContent.Execute() : MenuContent.IsValid() ? MenuContent.ToSharedRef() : SNullWidget::NullWidget;
	const FSlateRect Below = GetCachedGeometry().GetLayoutBoundingRect();
	// The menu is at least as wide as the button that opened it.
	const TSharedRef<SWidget> Sized = SNew(SBox).MinDesiredWidth((float)GetCachedGeometry().GetLocalSize().X)[Content];
	OpenMenu = FSlateApplication::Get().PushMenu(AsShared(), Sized, FVector2D(Below.Left, Below.Bottom));
	OnMenuOpenChanged.ExecuteIfBound(true);
}

FReply SComboButton::OnButtonClicked()
{
	SetIsOpen(!IsOpen());
	return FReply::Handled();
}
