// Menus by name: registered and extended (also before registration), parents' sections first,
// dynamic sections rebuilt on every opening with the context, entries invoked by label with
// can-execute honoured, and owners whose entries all go together.
#include <gtest/gtest.h>

#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/SlateTesting.h"
#include "TeskuTestHelpers.h"
#include "ToolMenus.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SWindow.h"

namespace
{
	// Drives the tool menu registry through a live Slate application. A test registers menus by
	// name, generates or opens them, and then finds or invokes entries by label, with counters
	// captured by reference showing which delegates ran. The registry is shared by the tests, so
	// the fixture empties it after each one, while the application still exists. Opening a menu
	// generates its widget, pushes it from an anchor inside a real window, and ticks once before
	// the test touches it.
	class FToolMenusTest : public ::testing::Test
	{
	protected:
		virtual void SetUp() override
		{
			// The application has to exist before widgets are made and the window is added. The
			// anchor is placed in that window because menus are pushed from it.
			FSlateApplication::Create();
			Anchor = SNew(SBox);
			TSharedRef<SWindow> Window = SNew(SWindow)[Anchor.ToSharedRef()];
			FSlateApplication::Get().AddWindow(Window);
			FSlateApplication::Get().Tick();
		}
		virtual void TearDown() override
		{
			// Registered delegates capture locals of the test body by reference, and those are
			// gone by now, so the menus are dropped before anything else can run them.
			UToolMenus::Get()->ResetForTesting();
			FSlateApplication::Shutdown();
		}
		/** Shows the menu made with the context and returns its widget. */
		TSharedRef<SWidget> Open(FName Name, const FToolMenuContext& Context)
		{
			const TSharedRef<SWidget> Menu = UToolMenus::Get()->GenerateWidget(Name, Context);
			FSlateApplication::Get().PushMenu(Anchor.ToSharedRef(), Menu, FVector2D(0.0, 0.0));
			FSlateApplication::Get().Tick();
			return Menu;
		}
		TSharedPtr<SBox> Anchor;
	};

	// Used for its address alone, as the key of an owner; the number is not read.
	int32 ToolMenusOwnerToken = 0;
}

TEST_F(FToolMenusTest, ExtensionsParentsAndOwners)
{
	int32 Runs = 0;
	// Captured by reference in the can-execute delegate, so changing it later changes the answer
	// of a menu that is already open.
	bool bCanRun = false;
	UToolMenus* Menus = UToolMenus::Get();
	// An extension made before the menu is registered is kept.
	{
		// What is added while this object lives belongs to the token. The block ends before the
		// base menu is registered, so the base entry stays outside the owner and survives
		// UnregisterOwner.
		FToolMenuOwnerScoped Owner(&ToolMenusOwnerToken);
		FToolMenuSection& Section = Menus->ExtendMenu(TEXT("Test.Child"))->FindOrAddSection(TEXT("Plugin"));
		Section.Label = FText::FromString(TEXT("Plug-in"));
		Section.AddMenuEntry(TEXT("Run"), FText::FromString(TEXT("Run it")), FText::FromString(TEXT("Runs")), FSlateIcon(),
			FUIAction(FExecuteAction::CreateLambda([&Runs]() { ++Runs; }), FCanExecuteAction::CreateLambda([&bCanRun]() { return bCanRun; })));
	}
	Menus->RegisterMenu(TEXT("Test.Base"))->AddSection(TEXT("Base"), FText::FromString(TEXT("Base"))).AddMenuEntry(TEXT("BaseEntry"),
		FText::FromString(TEXT("From the base")), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([]() {})));
	// Registration must attach the parent to the menu that ExtendMenu already made rather than
	// replace it: the generated menu then has two sections, "Base" and "Plugin".
	Menus->RegisterMenu(TEXT("Test.Child"), TEXT("Test.Base"));
	EXPECT_TRUE(Menus->IsMenuRegistered(TEXT("Test.Child")));

	const TSharedPtr<UToolMenu> Made = Menus->GenerateMenu(TEXT("Test.Child"), FToolMenuContext());
	ASSERT_TRUE(Made.IsValid());
	ASSERT_EQ(Made->Sections.Num(), 2);
	EXPECT_EQ(Utf8(Made->Sections[0].Name.ToString()), "Base") << "the parent's sections first";

	TSharedRef<SWidget> Menu = Open(TEXT("Test.Child"), FToolMenuContext());
	EXPECT_FALSE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Run it"))) << "cannot run";
	bCanRun = true;
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Run it"))) << Utf8(FSlateTesting::GetLastRefusal());
	// Exactly one run also shows that the refused attempt above did not execute the action.
	EXPECT_EQ(Runs, 1);

	UToolMenus::UnregisterOwner(&ToolMenusOwnerToken);
	const TSharedPtr<UToolMenu> After = Menus->GenerateMenu(TEXT("Test.Child"), FToolMenuContext());
	ASSERT_EQ(After->Sections.Num(), 1) << "the owner's section and entry are gone";
	// The one block left is the base menu's entry, which has no part in the owner's removal.
	EXPECT_EQ(After->Sections[0].Blocks.Num(), 1);
}

TEST_F(FToolMenusTest, ADynamicSectionIsRebuiltForEachContext)
{
	int32 Builds = 0;
	TArray<FString> Chosen;
	UToolMenu* Menu = UToolMenus::Get()->RegisterMenu(TEXT("Test.Dynamic"));
	// The delegate receives the menu being generated, not the registered one, so the "Made"
	// section it adds lasts for one opening and does not pile up.
	Menu->AddDynamicSection(TEXT("Items"), FNewToolMenuDelegate::CreateLambda([&Builds, &Chosen](UToolMenu* InMenu)
	{
		++Builds;
		// Entries depend on what the menu is opened with: here the number of command lists.
		const int32 Count = InMenu->Context.GetCommandLists().Num();
		FToolMenuSection& Section = InMenu->AddSection(TEXT("Made"), FText::FromString(TEXT("Made")));
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FString Label = FString::Printf(TEXT("Item %d"), Index);
			// Label is captured by value because it dies at the end of each loop turn, long before
			// the entry is chosen; Chosen lives in the test and can be captured by reference.
			Section.AddMenuEntry(FName(*Label), FText::FromString(Label), FText::GetEmpty(), FSlateIcon(),
				FToolUIAction(FToolMenuExecuteAction::CreateLambda([&Chosen, Label](const FToolMenuContext&) { Chosen.Add(Label); })));
		}
	}));
	FToolMenuContext One;
	One.AppendCommandList(MakeShared<FUICommandList>());
	// Two is a copy with one more list, so the contexts hold one and two lists. The first opening
	// having no "Item 1" also shows that appending to the copy left One as it was.
	FToolMenuContext Two = One;
	Two.AppendCommandList(MakeShared<FUICommandList>());

	TSharedRef<SWidget> First = Open(TEXT("Test.Dynamic"), One);
	EXPECT_TRUE(FSlateControlTesting::FindMenuEntry(First, TEXT("Item 0")).IsValid());
	EXPECT_FALSE(FSlateControlTesting::FindMenuEntry(First, TEXT("Item 1")).IsValid());
	FSlateApplication::Get().DismissAllMenus();
	TSharedRef<SWidget> Second = Open(TEXT("Test.Dynamic"), Two);
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Second, TEXT("Item 1"))) << Utf8(FSlateTesting::GetLastRefusal());
	// Two openings give two builds, so neither finding nor invoking an entry runs the delegate
	// again.
	EXPECT_EQ(Builds, 2) << "made again on each opening";
	ASSERT_EQ(Chosen.Num(), 1);
	EXPECT_EQ(Utf8(Chosen[0]), "Item 1");
	EXPECT_TRUE(UToolMenus::Get()->FindMenu(TEXT("Test.Dynamic"))->FindSection(TEXT("Made")) == nullptr) << "the registered menu is not changed";
}

TEST_F(FToolMenusTest, SubMenusAndStartupCallbacks)
{
	int32 Started = 0;
	// The registry is already up, so the callback runs during this call instead of waiting. It
	// captures a local, which is why it is unregistered by its handle before the test ends.
	const FDelegateHandle Handle = UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateLambda([&Started]() { ++Started; }));
	EXPECT_EQ(Started, 1) << "menus can be registered at once";
	UToolMenus::UnRegisterStartupCallback(Handle);

	int32 Deep = 0;
	// The sub-menu's content comes from a delegate, so "Deep" is not an entry of the menu opened
	// below; it has to be reached through the widget that hovering returns.
	UToolMenus::Get()->RegisterMenu(TEXT("Test.Sub"))->AddSection(TEXT("S")).AddSubMenu(TEXT("More"), FText::FromString(TEXT("More")), FText::GetEmpty(),
		FNewToolMenuDelegate::CreateLambda([&Deep](UToolMenu* Sub)
		{
			Sub->AddSection(TEXT("Inner")).AddMenuEntry(TEXT("Deep"), FText::FromString(TEXT("Deep")), FText::GetEmpty(), FSlateIcon(),
				FUIAction(FExecuteAction::CreateLambda([&Deep]() { ++Deep; })));
		}));
	TSharedRef<SWidget> Menu = Open(TEXT("Test.Sub"), FToolMenuContext());
	const TSharedPtr<SWidget> Sub = FSlateControlTesting::HoverSubMenu(Menu, TEXT("More"));
	ASSERT_TRUE(Sub.IsValid());
	FSlateApplication::Get().Tick();
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Sub, TEXT("Deep")));
	EXPECT_EQ(Deep, 1);
}
