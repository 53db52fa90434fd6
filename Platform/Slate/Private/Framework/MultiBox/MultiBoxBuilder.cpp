/*
 * Collects menu entries in the order they are added and turns them into a column of widgets. The
 * Add methods just record an FEntry each; MakeWidget later builds a heading, separator, custom
 * widget or button row from it. The rows work through lambdas holding copies of the entry and
 * shared pointers to the command list and search text, so a finished menu does not need its
 * builder. A submenu is stored as a delegate and is built by a second builder in OpenSubMenu when
 * it is opened.
 */
#include "Framework/MultiBox/MultiBoxBuilder.h"

#include "Framework/Application/SlateApplication.h"
#include "Styling/AppStyle.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SSeparator.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace Tesku::Private::MenuBuilder
{
	/** An entry's button: opens its submenu on hover as a person's pointer would. */
	class SMenuEntryButton : public SButton
	{
	public:
		// Left unbound for plain entries and for submenus that open on click, where entering the
		// button then opens nothing.
		FSimpleDelegate OnHoverOpen;
		virtual void OnMouseEnter(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override
		{
			// The base class goes first, so the button has dealt with the pointer before a submenu
			// opens.
			SButton::OnMouseEnter(MyGeometry, MouseEvent);
			OnHoverOpen.ExecuteIfBound();
		}
	};

	// The entry's delegate fills a new builder each time the submenu opens, so its contents follow
	// the state at that moment. The close setting and command list are passed down from the parent
	// menu.
	void OpenSubMenu(const TSharedRef<SWidget>& From, const FMenuBuilder::FEntry& Entry, bool bCloseAfterSelection, TSharedPtr<const FUICommandList> List)
	{
		if (!FSlateApplication::IsInitialized())
		{
			return;
		}
		// A submenu already open from this entry stays; another one closes first.
		for (const TSharedRef<IMenu>& Menu : FSlateApplication::Get().GetOpenMenus())
		{
			// An open submenu is recognised by a tag made from its label, for example
			// SubMenu.Recent. Without this check, entering the entry again would build and push
			// the same menu a second time.
			if (Menu->GetContent().IsValid() && Menu->GetContent()->GetTag() == FName(*(TEXT("SubMenu.") + Entry.Label.Get().ToString())))
			{
				return;
			}
		}
		FMenuBuilder Sub(bCloseAfterSelection, List);
		Entry.SubMenu.ExecuteIfBound(Sub);
		TSharedRef<SWidget> Content = Sub.MakeWidget();
		Content->SetTag(FName(*(TEXT("SubMenu.") + Entry.Label.Get().ToString())));
		const FSlateRect Rect = From->GetCachedGeometry().GetLayoutBoundingRect();
		// The submenu hangs from the entry's top right corner: an entry spanning 10 to 210 across
		// and 40 to 62 down opens it at (210, 40).
		FSlateApplication::Get().PushMenu(From, Content, FVector2D(Rect.Right, Rect.Top));
	}

	/** Whether a label is kept by the search words: every word, ignoring case, somewhere in it. */
	bool MatchesSearch(const FText& Label, const FString& Words)
	{
		TArray<FString> Parts;
		// Splitting on white space gives no parts for an empty or blank search, so the loop is
		// skipped and every label is kept. The words "sav al" keep "Save All" but drop "Save As",
		// which has no "al".
		Words.ParseIntoArrayWS(Parts);
		const FString Text = Label.ToString();
		for (const FString& Part : Parts)
		{
			if (!Text.Contains(Part, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		return true;
	}
}

void FMenuBuilder::BeginSection(FName InExtensionHook, const TAttribute<FText>& InHeadingText)
{
	// A section is just a heading row in a flat list; the entries after it are not nested under
	// it.
	FEntry Entry;
	Entry.Kind = FEntry::EKind::Heading;
	Entry.Name = InExtensionHook;
	Entry.Label = InHeadingText;
	Entries.Add(Entry);
}

void FMenuBuilder::AddMenuSeparator(FName InExtensionHook)
{
	FEntry Entry;
	Entry.Kind = FEntry::EKind::Separator;
	Entry.Name = InExtensionHook;
	Entries.Add(Entry);
}

void FMenuBuilder::AddMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, FName InExtensionHook, const TAttribute<FText>& InLabelOverride,
	const TAttribute<FText>& InToolTipOverride, const FSlateIcon& InIconOverride)
{
	// Label, tooltip, icon and action all come from the command, so a null one stops here.
	check(InCommand.IsValid());
	FEntry Entry;
	Entry.Name = InCommand->GetCommandName();
	// Each override is judged by itself: a caller can replace the label and still get the
	// command's own tooltip and icon.
	Entry.Label = InLabelOverride.IsSet() ? InLabelOverride : TAttribute<FText>(InCommand->GetLabel());
	Entry.ToolTip = InToolTipOverride.IsSet() ? InToolTipOverride : TAttribute<FText>(InCommand->GetDescription());
	Entry.Icon = InIconOverride.IsSet() ? InIconOverride : InCommand->GetIcon();
	Entry.Type = InCommand->GetUserInterfaceType();
	Entry.InputText = InCommand->GetInputText();
	// The command runs through the list; a command the list does not map cannot run.
	const TSharedPtr<const FUICommandList> List = CommandList;
	const TSharedRef<const FUICommandInfo> Command = InCommand.ToSharedRef();
	// The list and command are captured as shared pointers, so they last as long as the action
	// does. Without a list the action does nothing, reports that it cannot execute, which greys
	// the row, and reads as unchecked.
	Entry.Action = FUIAction(
		FExecuteAction::CreateLambda([List, Command]() { List.IsValid() && List->ExecuteAction(Command); }),
		FCanExecuteAction::CreateLambda([List, Command]() { return List.IsValid() && List->CanExecuteAction(Command); }),
		FGetActionCheckState::CreateLambda([List, Command]() { return List.IsValid() ? List->GetCheckState(Command) : ECheckBoxState::Unchecked; }));
	Entries.Add(Entry);
}

void FMenuBuilder::AddMenuEntry(const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FSlateIcon& InIcon, const FUIAction& UIAction,
	FName InExtensionHook, const EUserInterfaceActionType UserInterfaceActionType)
{
	FEntry Entry;
	Entry.Name = InExtensionHook;
	Entry.Label = InLabel;
	Entry.ToolTip = InToolTip;
	Entry.Icon = InIcon;
	// This overload carries its own action, so the builder's command list plays no part in it.
	Entry.Action = UIAction;
	Entry.Type = UserInterfaceActionType;
	Entries.Add(Entry);
}

void FMenuBuilder::AddSubMenu(const TAttribute<FText>& InMenuLabel, const TAttribute<FText>& InToolTip, const FNewMenuDelegate& InSubMenu,
	const bool bInOpenSubMenuOnClick, const FSlateIcon& InIcon)
{
	FEntry Entry;
	Entry.Kind = FEntry::EKind::SubMenu;
	Entry.Label = InMenuLabel;
	Entry.ToolTip = InToolTip;
	// Stored and not run here; the delegate first runs when the submenu opens.
	Entry.SubMenu = InSubMenu;
	Entry.bOpenSubMenuOnClick = bInOpenSubMenuOnClick;
	Entry.Icon = InIcon;
	Entries.Add(Entry);
}

void FMenuBuilder::AddWidget(TSharedRef<SWidget> InWidget, const FText& Label, bool bNoIndent)
{
	FEntry Entry;
	Entry.Kind = FEntry::EKind::Widget;
	Entry.Label = Label;
	Entry.Widget = InWidget;
	Entries.Add(Entry);
}

// Builds the column from the entries recorded so far. Entries added afterwards do not appear in a
// widget that has already been made.
TSharedRef<SWidget> FMenuBuilder::MakeWidget()
{
	using namespace Tesku::Private::MenuBuilder;
	TSharedRef<SVerticalBox> Column = SNew(SVerticalBox);
	const bool bClose = bCloseAfterSelection;
	const TSharedPtr<const FUICommandList> List = CommandList;
	// The typed words, shared by the field and every entry's visibility.
	const TSharedRef<FString> Search = MakeShared<FString>();
	if (bSearchable)
	{
		Column->AddSlot().AutoHeight().Padding(FMargin(8.0f, 2.0f, 8.0f, 4.0f))
		[
			SNew(SSearchBox)
			.Tag(TEXT("MenuSearch"))
			.OnTextChanged_Lambda([Search](const FText& Text) { *Search = Text.ToString(); })
		];
	}
	// Headings and separators frame the full list; a search shows the kept entries alone.
	const auto ShownWithoutSearch = [Search]() { return Search->TrimStartAndEnd().IsEmpty() ? EVisibility::Visible : EVisibility::Collapsed; };
	for (const FEntry& Entry : Entries)
	{
		switch (Entry.Kind)
		{
		case FEntry::EKind::Heading:
			// A section without heading text adds no row, so it leaves no empty gap.
			if (!Entry.Label.Get(FText::GetEmpty()).IsEmpty())
			{
				Column->AddSlot().AutoHeight().Padding(FMargin(8.0f, 4.0f))
				[
					SNew(STextBlock).Text(Entry.Label).Font(FAppStyle::GetFontStyle(TEXT("SmallFontBold"))).Visibility_Lambda(ShownWithoutSearch)
				];
			}
			break;
		case FEntry::EKind::Separator:
			Column->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))[SNew(SSeparator).Visibility_Lambda(ShownWithoutSearch)];
			break;
		case FEntry::EKind::Widget:
			// The caller's own widget instance is placed, not a copy, and its label is not drawn.
			Column->AddSlot().AutoHeight()[Entry.Widget.ToSharedRef()];
			break;
		// Plain entries and submenus share this row and differ in the arrow, the enabled test and
		// what a click does.
		default:
		{
			// The lambdas below need their own copy, since Entries goes away with the builder. In
			// OpenSubMenu the builder is a local that is gone before anyone clicks.
			const FEntry Copy = Entry;
			const bool bChecks = Entry.Type == EUserInterfaceActionType::Check || Entry.Type == EUserInterfaceActionType::ToggleButton
				|| Entry.Type == EUserInterfaceActionType::RadioButton;
			TSharedRef<SHorizontalBox> Row = SNew(SHorizontalBox);
			// The box takes 16 by 16 even when there is nothing to draw in it, which keeps the
			// labels of all rows in line.
			Row->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(SBox).WidthOverride(16.0f).HeightOverride(16.0f)
				[
					SNew(SImage)
					.Image_Lambda([Copy, bChecks]() -> const FSlateBrush*
					{
						// A checkable entry uses this place for its mark, so it shows the check or
						// nothing and never its icon.
						if (bChecks)
						{
							return Copy.Action.GetCheckState() == ECheckBoxState::Checked ? FAppStyle::GetBrush(TEXT("Icons.Check")) : nullptr;
						}
						return Copy.Icon.IsSet() ? Copy.Icon.GetOptionalIcon() : nullptr;
					})
				]
			];
			Row->AddSlot().FillWidth(1.0f).VAlign(VAlign_Center)[SNew(STextBlock).Text(Entry.Label)];
			if (!Entry.InputText.IsEmpty())
			{
				Row->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(12.0f, 0.0f, 0.0f, 0.0f))[SNew(STextBlock).Text(Entry.InputText)];
			}
			if (Entry.Kind == FEntry::EKind::SubMenu)
			{
				Row->AddSlot().AutoWidth().VAlign(VAlign_Center)[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.ChevronRight")))];
			}
			TSharedPtr<SMenuEntryButton> Button;
			// A submenu entry counts as enabled without asking its action, because AddSubMenu sets
			// none. Any other row asks its action, and its visibility needs both the action's
			// consent and a label that matches the search.
			Column->AddSlot().AutoHeight()
			[
				SAssignNew(Button, SMenuEntryButton)
				.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
				.ContentPadding(FMargin(8.0f, 3.0f))
				.ToolTipText(Entry.ToolTip)
				.IsEnabled_Lambda([Copy]() { return Copy.Kind == FEntry::EKind::SubMenu || Copy.Action.CanExecute(); })
				.Visibility_Lambda([Copy, Search]()
				{
					return Copy.Action.IsVisible() && MatchesSearch(Copy.Label.Get(FText::GetEmpty()), *Search) ? EVisibility::Visible : EVisibility::Collapsed;
				})
				[Row]
			];
			// The tag is how FSlateControlTesting::FindMenuEntry finds a row, so its prefix must
			// stay the same in both places.
			Button->SetTag(FName(*(TEXT("MenuEntry.") + Entry.Label.Get(FText::GetEmpty()).ToString())));
			// The button stores the delegate that uses this pointer; a strong one would make the
			// button keep itself alive.
			const TWeakPtr<SWidget> WeakButton = Button;
			if (Entry.Kind == FEntry::EKind::SubMenu)
			{
				const FSimpleDelegate Open = FSimpleDelegate::CreateLambda([WeakButton, Copy, bClose, List]()
				{
					if (const TSharedPtr<SWidget> Pinned = WeakButton.Pin())
					{
						OpenSubMenu(Pinned.ToSharedRef(), Copy, bClose, List);
					}
				});
				// A click opens the submenu in either case; this setting decides whether hovering
				// does so too.
				if (!Copy.bOpenSubMenuOnClick)
				{
					Button->OnHoverOpen = Open;
				}
				Button->SetOnClicked(FOnClicked::CreateLambda([Open]() { Open.Execute(); return FReply::Handled(); }));
			}
			else
			{
				Button->SetOnClicked(FOnClicked::CreateLambda([Copy, bClose]()
				{
					// The menu closes first, as a person sees it go before the action runs.
					if (bClose && FSlateApplication::IsInitialized())
					{
						FSlateApplication::Get().DismissAllMenus();
					}
					Copy.Action.Execute();
					return FReply::Handled();
				}));
			}
			break;
		}
		}
	}
	return SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("Menu.Background"))).Padding(FMargin(0.0f, 4.0f))[Column];
}
