// Command sets registered once with their chords, mapped into command lists and run by chord;
// menus built of entries, checks and submenus, invoked by label with can-execute honoured.
#include <gtest/gtest.h>

#include "Framework/Commands/Commands.h"
#include "Framework/Commands/UICommandList.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Widgets/Input/SSearchBox.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/SlateTesting.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Layout/SBox.h"

// LOCTEXT and UI_COMMAND both need this defined, and it is undefined again at the end so that it
// does not reach other code.
#define LOCTEXT_NAMESPACE "CommandTestCommands"

namespace
{
	// A small command set with one command that has a chord and one that has none. The constructor
	// passes the context name, under which the binding manager files the commands, then its
	// description, its parent context and its style set.
	class FCommandTestCommands : public TCommands<FCommandTestCommands>
	{
	public:
		FCommandTestCommands()
			: TCommands<FCommandTestCommands>(TEXT("CommandTest"), LOCTEXT("Context", "Command Test"), TEXT("CommandTestParent"), TEXT("CommandTestStyle"))
		{
		}
		// Run through Register(). UI_COMMAND fills the member it is given and uses that member's
		// name as the command name, so renaming a member also changes the name it is looked up by.
		virtual void RegisterCommands() override
		{
			UI_COMMAND(OpenThing, "Open the thing", "Opens the thing", EUserInterfaceActionType::Button, FInputChord(EModifierKey::Control | EModifierKey::Shift, EKeys::M));
			UI_COMMAND(ToggleThing, "Toggle the thing", "Turns the thing on or off", EUserInterfaceActionType::ToggleButton, FInputChord());
		}
		TSharedPtr<FUICommandInfo> OpenThing;
		TSharedPtr<FUICommandInfo> ToggleThing;
	};

	class FSlateCommandTest : public FSlateTestBase
	{
	protected:
		// The set is registered globally, so it is removed here even when an assertion ends a test
		// early. This also runs after tests that unregistered it themselves or never registered
		// it.
		virtual void TearDown() override
		{
			FCommandTestCommands::Unregister();
			FSlateTestBase::TearDown();
		}
	};
}

TEST_F(FSlateCommandTest, ACommandSetRegistersOnceAndRunsItsCommandsByChord)
{
	int32 ChangedEvents = 0;
	// The handler holds a reference to a local, so it is removed as soon as the count is taken,
	// before the Unregister at the end can reach it.
	const FDelegateHandle Handle = FBindingContext::CommandsChanged().AddLambda([&ChangedEvents]() { ++ChangedEvents; });
	FCommandTestCommands::Register();
	FCommandTestCommands::Register();
	FBindingContext::CommandsChanged().Remove(Handle);
	EXPECT_EQ(ChangedEvents, 1) << "a second registration does nothing";
	ASSERT_TRUE(FCommandTestCommands::IsRegistered());

	const FCommandTestCommands& Commands = FCommandTestCommands::Get();
	EXPECT_EQ(Utf8(Commands.OpenThing->GetLabel().ToString()), "Open the thing");
	EXPECT_EQ(Utf8(Commands.OpenThing->GetCommandName().ToString()), "OpenThing");
	EXPECT_EQ(Utf8(Commands.OpenThing->GetBindingContext().ToString()), "CommandTest");
	EXPECT_EQ(Utf8(Commands.OpenThing->GetInputText().ToString()), "Ctrl+Shift+M");
	EXPECT_TRUE(Commands.OpenThing->GetFirstValidChord().IsValidChord());
	EXPECT_FALSE(Commands.ToggleThing->GetFirstValidChord().IsValidChord()) << "no chord";
	EXPECT_EQ(FInputBindingManager::Get().FindCommandInContext(TEXT("CommandTest"), TEXT("ToggleThing")), Commands.ToggleThing);
	// The chord is built key first here and modifiers first when registered; both forms must
	// compare equal for the lookup to find the command.
	EXPECT_EQ(FInputBindingManager::Get().FindCommandInContext(TEXT("CommandTest"), FInputChord(EKeys::M, EModifierKey::Control | EModifierKey::Shift), false),
		Commands.OpenThing);

	int32 Opened = 0;
	bool bAllowed = false;
	TSharedRef<FUICommandList> List = MakeShared<FUICommandList>();
	List->MapAction(Commands.OpenThing, FExecuteAction::CreateLambda([&Opened]() { ++Opened; }), FCanExecuteAction::CreateLambda([&bAllowed]() { return bAllowed; }));
	// Adds 10 where the first mapping adds 1, so the total tells them apart: 10 means only the new
	// action ran, 1 only the old one, and 11 both.
	List->MapAction(Commands.OpenThing, FExecuteAction::CreateLambda([&Opened]() { Opened += 10; }), FCanExecuteAction::CreateLambda([&bAllowed]() { return bAllowed; }));
	EXPECT_EQ(List->NumMappedActions(), 1) << "mapping again replaces";
	const FModifierKeysState CtrlShift(true, true, false);
	// The chord matches, but the action may not run. The list then reports the key as not handled,
	// so a caller could still offer it elsewhere.
	EXPECT_FALSE(List->ProcessCommandBindings(EKeys::M, CtrlShift, false)) << "cannot run yet";
	bAllowed = true;
	EXPECT_FALSE(List->ProcessCommandBindings(EKeys::M, FModifierKeysState(false, true, false), false)) << "another chord";
	EXPECT_TRUE(List->ProcessCommandBindings(FKeyEvent(EKeys::M, CtrlShift)));
	EXPECT_EQ(Opened, 10);

	TSharedRef<FUICommandList> Outer = MakeShared<FUICommandList>();
	// Outer refers to List and does not copy its actions, which is why unmapping the command from
	// List below makes it vanish from Outer too.
	Outer->Append(List);
	EXPECT_TRUE(Outer->ExecuteAction(Commands.OpenThing.ToSharedRef())) << "an appended list's actions run";
	List->UnmapAction(Commands.OpenThing);
	EXPECT_FALSE(Outer->IsActionMapped(Commands.OpenThing));

	FCommandTestCommands::Unregister();
	EXPECT_FALSE(FInputBindingManager::Get().GetContextByName(TEXT("CommandTest")).IsValid());
}

TEST_F(FSlateCommandTest, MenuEntriesRunByLabelHonouringCanExecuteAndChecks)
{
	FCommandTestCommands::Register();
	int32 Opened = 0;
	int32 Plain = 0;
	bool bChecked = false;
	bool bCanRun = false;
	TSharedRef<FUICommandList> List = MakeShared<FUICommandList>();
	// With no can-execute delegate, as here, or an unbound one, as on the next mapping, the action
	// may run at any time.
	List->MapAction(FCommandTestCommands::Get().OpenThing, FExecuteAction::CreateLambda([&Opened]() { ++Opened; }));
	List->MapAction(FCommandTestCommands::Get().ToggleThing, FExecuteAction::CreateLambda([&bChecked]() { bChecked = !bChecked; }), FCanExecuteAction(),
		FIsActionChecked::CreateLambda([&bChecked]() { return bChecked; }));

	// The first argument makes a chosen entry close the menu. The list supplies the actions for
	// entries added by command alone; the other entries bring their own FUIAction.
	FMenuBuilder Builder(true, List);
	Builder.BeginSection(TEXT("Main"), FText::FromString(TEXT("Main")));
	Builder.AddMenuEntry(FCommandTestCommands::Get().OpenThing);
	Builder.AddMenuEntry(FCommandTestCommands::Get().ToggleThing);
	Builder.AddMenuEntry(FText::FromString(TEXT("Guarded")), FText::FromString(TEXT("Only sometimes")), FSlateIcon(),
		FUIAction(FExecuteAction::CreateLambda([&Plain]() { ++Plain; }), FCanExecuteAction::CreateLambda([&bCanRun]() { return bCanRun; })));
	// The submenu's entries are made by this delegate and not added to the outer builder. Its
	// action adds 100, so a run of it cannot be mistaken for the guarded entry's 1.
	Builder.AddSubMenu(FText::FromString(TEXT("More")), FText::GetEmpty(), FNewMenuDelegate::CreateLambda([&Plain](FMenuBuilder& Sub)
	{
		Sub.AddMenuEntry(FText::FromString(TEXT("Deep")), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([&Plain]() { Plain += 100; })));
	}));
	Builder.EndSection();
	const TSharedRef<SWidget> Menu = Builder.MakeWidget();
	TSharedRef<SWidget> Anchor = SNew(SBox);
	Show(Anchor);
	// The same menu widget is pushed again after every choice, because choosing closes it. The
	// tick after each push lays the menu out so that its entries can be clicked.
	FSlateApplication::Get().PushMenu(Anchor, Menu, FVector2D(0.0, 0.0));
	FSlateApplication::Get().Tick();

	EXPECT_TRUE(FSlateTesting::FindText(Menu, TEXT("Ctrl+Shift+M")).IsValid()) << "the entry shows its chord";
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Open the thing"))) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Opened, 1);
	EXPECT_EQ(FSlateApplication::Get().GetOpenMenus().Num(), 0) << "a chosen entry closes the menu";

	FSlateApplication::Get().PushMenu(Anchor, Menu, FVector2D(0.0, 0.0));
	FSlateApplication::Get().Tick();
	EXPECT_FALSE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Guarded"))) << "cannot run, so it is disabled";
	EXPECT_TRUE(FSlateTesting::GetLastRefusal().Contains(TEXT("disabled")));
	EXPECT_FALSE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Missing")));
	// Neither the disabled entry nor the missing one closed the menu, so it is not pushed again; a
	// tick is enough for the entry to pick up the new state.
	bCanRun = true;
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Guarded")));
	EXPECT_EQ(Plain, 1);

	FSlateApplication::Get().PushMenu(Anchor, Menu, FVector2D(0.0, 0.0));
	FSlateApplication::Get().Tick();
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Toggle the thing")));
	EXPECT_TRUE(bChecked);

	FSlateApplication::Get().PushMenu(Anchor, Menu, FVector2D(0.0, 0.0));
	FSlateApplication::Get().Tick();
	// Hovering opens the submenu and returns its widget. Deep is then looked up in that widget,
	// since it is not part of the outer menu.
	const TSharedPtr<SWidget> Sub = FSlateControlTesting::HoverSubMenu(Menu, TEXT("More"));
	ASSERT_TRUE(Sub.IsValid()) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(FSlateApplication::Get().GetOpenMenus().Num(), 2) << "the submenu opens beside its menu";
	FSlateApplication::Get().Tick();
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Sub, TEXT("Deep"))) << Utf8(FSlateTesting::GetLastRefusal());
	// The guarded entry gave 1 and Deep adds 100. Choosing inside the submenu also closes the menu
	// it was opened from, so none stay open.
	EXPECT_EQ(Plain, 101);
	EXPECT_EQ(FSlateApplication::Get().GetOpenMenus().Num(), 0);
}

TEST_F(FSlateCommandTest, ASearchableMenuKeepsTheEntriesHoldingEveryTypedWord)
{
	const auto Build = [](bool bSearchable)
	{
		FMenuBuilder Builder(true, nullptr, nullptr, false, nullptr, bSearchable);
		Builder.BeginSection(TEXT("Looks"), FText::FromString(TEXT("Looks")));
		for (const TCHAR* Label : {TEXT("Original"), TEXT("Rusty steel"), TEXT("Steel plate"), TEXT("Oak")})
		{
			Builder.AddMenuEntry(FText::FromString(Label), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([]() {})));
		}
		Builder.AddMenuSeparator();
		return Builder.MakeWidget();
	};
	// Builds and shows a new menu for each search, so no words are left over from the one before.
	// An empty search leaves the field untouched, and the tick lets the filter take effect before
	// anything is read.
	const auto Open = [this, &Build](const TCHAR* Words)
	{
		const TSharedRef<SWidget> Menu = Build(true);
		Show(Menu);
		const TSharedPtr<SWidget> Field = FSlateTesting::FindByTag(Menu, TEXT("MenuSearch"));
		if (Field.IsValid() && *Words)
		{
			EXPECT_TRUE(FSlateTesting::TypeText(Field.ToSharedRef(), Words)) << Utf8(FSlateTesting::GetLastRefusal());
		}
		FSlateApplication::Get().Tick();
		return Menu;
	};
	const TSharedRef<SWidget> Plain = Open(TEXT(""));
	const TSharedPtr<SWidget> Field = FSlateTesting::FindByTag(Plain, TEXT("MenuSearch"));
	ASSERT_TRUE(Field.IsValid()) << "searchable is the default";
	EXPECT_EQ(FSlateTesting::FindFirstByType(Plain, TEXT("SSearchBox")), Field) << "the field comes before the entries";

	// Kept and Hidden are the entries that must and must not be visible for the typed words, and
	// bHeading says whether the section title stays.
	struct FCase { const TCHAR* Words; std::vector<const TCHAR*> Kept; std::vector<const TCHAR*> Hidden; bool bHeading; };
	// Case is ignored, and every word has to occur, in any order: plate steel keeps Steel plate
	// but drops Rusty steel, which has no plate. Spaces alone hold no word, so they filter nothing
	// and the heading stays.
	const FCase Cases[] = {
		{TEXT(""), {TEXT("Original"), TEXT("Rusty steel"), TEXT("Steel plate"), TEXT("Oak")}, {}, true},
		{TEXT("STEEL"), {TEXT("Rusty steel"), TEXT("Steel plate")}, {TEXT("Original"), TEXT("Oak")}, false},
		{TEXT("plate steel"), {TEXT("Steel plate")}, {TEXT("Rusty steel"), TEXT("Oak")}, false},
		{TEXT("  "), {TEXT("Original"), TEXT("Oak")}, {}, true},
		{TEXT("glass"), {}, {TEXT("Original"), TEXT("Rusty steel"), TEXT("Steel plate"), TEXT("Oak")}, false},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedRef<SWidget> Menu = Open(Case.Words);
		// An entry that is not in the menu and one that is there but not visible both count as
		// hidden, so the test accepts either way of filtering.
		const auto Shown = [&Menu](const TCHAR* Label)
		{
			const TSharedPtr<SWidget> Entry = FSlateControlTesting::FindMenuEntry(Menu, Label);
			return Entry.IsValid() && Entry->GetVisibility().IsVisible();
		};
		for (const TCHAR* Label : Case.Kept) { EXPECT_TRUE(Shown(Label)) << "'" << Utf8(Case.Words) << "' keeps " << Utf8(Label); }
		for (const TCHAR* Label : Case.Hidden) { EXPECT_FALSE(Shown(Label)) << "'" << Utf8(Case.Words) << "' hides " << Utf8(Label); }
		EXPECT_EQ(FSlateTesting::FindText(Menu, TEXT("Looks"))->GetVisibility().IsVisible(), Case.bHeading) << "a search shows the kept entries alone";
	}
	EXPECT_FALSE(FSlateControlTesting::InvokeMenuEntry(Open(TEXT("oak")), TEXT("Original"))) << "a hidden entry cannot be chosen";

	// This menu is never shown in a window; the tag is looked up in the widget tree, which exists
	// as soon as the menu is built.
	EXPECT_FALSE(FSlateTesting::FindByTag(Build(false), TEXT("MenuSearch")).IsValid());
}

#undef LOCTEXT_NAMESPACE
