// The collection menus and prompts over the library tools: what each menu holds for a selection
// and an open view, what every entry and popup sends (seen by the registry's interceptor, then run
// for real against the fake library), and how refusals are shown.
#include "Library/LibraryToolTest.h"

#include "CoreGlobals.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Framework/Testing/SlateTesting.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "Widgets/Input/STextEntryPopup.h"
#include "Widgets/SWindow.h"

namespace
{
	// Gives each test a Slate application with an active window, a cache and a fake library that
	// agree on their ids, and two recorders: Sent for commands and Notes for notifications. Both
	// recorders capture the fixture, so TearDown has to unhook them.
	class FTeskuCollectionWidgetsTest : public FLibraryToolTest
	{
	protected:
		void SetUp() override
		{
			// The base is set up first and torn down last, because the cache and the fake library
			// used below come from it.
			FLibraryToolTest::SetUp();
			if (!FSlateApplication::IsInitialized()) { FSlateApplication::Create(); }
			Window = SNew(SWindow).ClientSize(FVector2D(800.0, 600.0));
			FSlateApplication::Get().AddWindow(Window.ToSharedRef());
			// The name popups open only when there is an active window. Without this line the
			// popup tests would find nothing.
			FSlateApplication::Get().SetActiveTopLevelWindow(Window);
			// Records each command as its name, a space and its JSON parameters. Returning false
			// then lets the command really run, so its refusals and its effects on the fake
			// library are real.
			FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult&)
			{
				Sent.Add(Name.ToString() + TEXT(" ") + UTF8_TO_TCHAR(JsonText(Params).c_str()));
				return false;
			});
			// Takes the place of real notifications. A note reads as the kind's number and the
			// text, such as "2 A collection change is running.", with " +buttons" added if it has
			// any.
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)
			{
				Notes.Add(FString::Printf(TEXT("%d %s%s"), (int32)Kind, *Text.ToString(), Buttons.Num() > 0 ? TEXT(" +buttons") : TEXT("")));
			};

			// Picks holds a1 and a2 but not a3, which is only in the project p1. The tests use a3
			// as the asset that is not yet in the collection.
			FTeskuProjectModel Picks = ProjectOf(TEXT("collection:c1"), TEXT("Picks"), {Asset(TEXT("a1"), TEXT("Chair")), Asset(TEXT("a2"), TEXT("Lamp"))});
			FTeskuProjectModel Later = ProjectOf(TEXT("collection:c2"), TEXT("Later"), {});
			// Marks this asset list as not loaded, so the menus meet both a collection with known
			// contents and one whose contents are still unknown.
			Later.bAssetsLoaded = false;
			UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Asset(TEXT("a1"), TEXT("Chair")), Asset(TEXT("a2"), TEXT("Lamp")), Asset(TEXT("a3"), TEXT("Rug"))}),
				Picks, Later});
			// The fake library uses bare ids: its "c1" is the cache's "collection:c1". Its
			// collections list library asset ids, so "lib-a1" here has to match the LibraryAssetId
			// given to a1 below.
			Fake.AddCollection({"c1", "Picks", {}, {"lib-a1", "lib-a2"}});
			Fake.AddCollection({"c2", "Later", {}, {}});
			for (const char* Id : {"a1", "a2", "a3"})
			{
				FFakeLibraryAsset Row;
				Row.Id = Id;
				Row.Name = Id;
				Row.LibraryAssetId = std::string("lib-") + Id;
				Fake.AddAsset(Row);
			}
		}

		void TearDown() override
		{
			// Open popups are closed while the window and the application still exist.
			FSlateApplication::Get().DismissAllMenus();
			Window.Reset();
			FSlateApplication::Shutdown();
			// The hooks are globals that capture this fixture or locals of a test. Left in place,
			// they would be called on dead objects in a later test.
			TeskuUi::NotifyHook = nullptr;
			TeskuUi::ConfirmHook = nullptr;
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FLibraryToolTest::TearDown();
		}

		// Opens a project or collection through the real command and waits for its jobs. Sent is
		// cleared last, so that open_project does not show up in what a test compares.
		void Open(const char* ProjectId)
		{
			ASSERT_EQ(Code(Run(TEXT("open_project"), std::string(R"({"project_id": ")") + ProjectId + "\"}")), "<ok>");
			DrainJobs();
			Sent.Reset();
		}

		// The two id lists stay separate all the way into the command's parameters: AssetIds
		// become "asset_ids" and LibraryIds become "library_asset_ids".
		static FTeskuCollectionSelection Selected(TArray<FString> AssetIds, TArray<FString> LibraryIds = {})
		{
			FTeskuCollectionSelection Selection;
			Selection.AssetIds = MoveTemp(AssetIds);
			Selection.LibraryAssetIds = MoveTemp(LibraryIds);
			return Selection;
		}

		/** Each entry as "kind label [icon] {tooltip} (disabled)", headings with their hook. */
		static std::string Describe(const FMenuBuilder& Menu)
		{
			FString Out;
			for (const FMenuBuilder::FEntry& Entry : Menu.GetEntries())
			{
				FString Line;
				switch (Entry.Kind)
				{
				case FMenuBuilder::FEntry::EKind::Heading: Line = FString::Printf(TEXT("# %s (%s)"), *Entry.Label.Get().ToString(), *Entry.Name.ToString()); break;
				case FMenuBuilder::FEntry::EKind::Separator: Line = TEXT("---"); break;
				default:
					Line = FString::Printf(TEXT("%s%s [%s]"), Entry.Kind == FMenuBuilder::FEntry::EKind::SubMenu ? TEXT("> ") : TEXT(""),
						*Entry.Label.Get().ToString(), *Entry.Icon.GetStyleName().ToString());
					// The fallback makes a tooltip that was never set read as empty, so such an
					// entry gets no braces.
					if (!Entry.ToolTip.Get(FText::GetEmpty()).IsEmpty()) { Line += TEXT(" {") + Entry.ToolTip.Get().ToString() + TEXT("}"); }
					if (Entry.Kind == FMenuBuilder::FEntry::EKind::Action && !Entry.Action.CanExecute()) { Line += TEXT(" (disabled)"); }
					// No expected text contains "(on click)", so a submenu that starts to open on
					// click fails the comparison.
					if (Entry.Kind == FMenuBuilder::FEntry::EKind::SubMenu && Entry.bOpenSubMenuOnClick) { Line += TEXT(" (on click)"); }
				}
				Out += Line + TEXT("\n");
			}
			return Utf8(Out);
		}

		// Finds the first entry with exactly this label; an entry without a label reads as empty.
		// A miss is recorded without stopping the test, and the static entry gives the returned
		// reference something that outlives the call.
		static const FMenuBuilder::FEntry& EntryOf(const FMenuBuilder& Menu, const TCHAR* Label)
		{
			for (const FMenuBuilder::FEntry& Entry : Menu.GetEntries())
			{
				if (Entry.Label.Get(FText::GetEmpty()).ToString() == Label) { return Entry; }
			}
			ADD_FAILURE() << "no entry " << Utf8(Label);
			static FMenuBuilder::FEntry None;
			return None;
		}

		/** The name popup that is open, or null. */
		static TSharedPtr<STextEntryPopup> Popup()
		{
			for (const TSharedRef<IMenu>& Menu : FSlateApplication::Get().GetOpenMenus())
			{
				// The static cast checks nothing, so the type name is compared first. Other open
				// menus are passed over.
				if (Menu->GetContent().IsValid() && Menu->GetContent()->GetTypeAsString() == TEXT("STextEntryPopup"))
				{
					return StaticCastSharedPtr<STextEntryPopup>(Menu->GetContent());
				}
			}
			return nullptr;
		}

		// Tests compare the whole joined text, so an extra, missing or reordered command fails
		// just as a wrong parameter does.
		std::string SentText() const { return Utf8(FString::Join(Sent, TEXT("\n"))); }
		std::string NotesText() const { return Utf8(FString::Join(Notes, TEXT("\n"))); }

		TSharedPtr<SWindow> Window;
		TArray<FString> Sent;
		// Open clears Sent but not Notes; a test that needs an empty list of notes resets it
		// itself.
		TArray<FString> Notes;
	};

	const char* const AccountTip = "Collections live in your Tesku account: the Tesku web site shows them too.";
}

TEST_F(FTeskuCollectionWidgetsTest, MenusFollowTheSelectionAndTheOpenView)
{
	struct FCase
	{
		const char* Open;
		TArray<FString> Selection;
		std::string CollectionsMenu;
		std::string AssetMenu;
	};
	const std::string New = std::string("New collection... [Icons.Plus] {") + AccountTip + "}\n";
	const std::string AddTo = std::string("> Add to collection [Icons.Star] {") + AccountTip + "}\n";
	const std::string RenameDelete = "Rename this collection... [Icons.Edit]\nDelete this collection [Icons.Delete] {The assets stay in your library and in this project}\n";
	const std::string Remove = "Remove from Picks [Icons.Delete] {Take them out of this collection; they stay in the library and in this project}\n";
	// The collections menu is always filled: the selection only changes its first entry, and an
	// open collection adds rename and delete. The asset menu stays empty, without even a heading,
	// when nothing is selected. Its remove entry depends on the open view, not on membership: a3
	// is not in Picks and still gets one.
	const FCase Cases[] = {
		{"p1", {}, "# Collections (TeskuCollections)\n" + New, ""},
		{"p1", {TEXT("a1")}, std::string("# Collections (TeskuCollections)\nNew collection with the 1 selected [Icons.Plus] {") + AccountTip + "}\n",
			"# Collections (TeskuCollections)\n" + AddTo},
		{"p1", {TEXT("a1"), TEXT("a2"), TEXT("a3")},
			std::string("# Collections (TeskuCollections)\nNew collection with the 3 selected [Icons.Plus] {") + AccountTip + "}\n",
			"# Collections (TeskuCollections)\n" + AddTo},
		{"collection:c1", {}, "# Collections (TeskuCollections)\n" + New + RenameDelete, ""},
		{"collection:c1", {TEXT("a3")},
			std::string("# Collections (TeskuCollections)\nNew collection with the 1 selected [Icons.Plus] {") + AccountTip + "}\n" + RenameDelete,
			"# Collections (TeskuCollections)\n" + AddTo + Remove},
	};
	for (const FCase& Case : Cases)
	{
		// The menus read which view is open, so the view has to be open before they are built.
		Open(Case.Open);
		FMenuBuilder Menu(true, nullptr);
		TeskuLibraryWidgets::FillCollectionsMenu(Menu, Selected(Case.Selection));
		EXPECT_EQ(Describe(Menu), Case.CollectionsMenu) << Case.Open << " " << Case.Selection.Num();
		FMenuBuilder AssetMenu(true, nullptr);
		TeskuLibraryWidgets::AddCollectionMenuEntries(AssetMenu, Selected(Case.Selection));
		EXPECT_EQ(Describe(AssetMenu), Case.AssetMenu) << Case.Open << " " << Case.Selection.Num();
	}
	EXPECT_EQ(SentText(), "") << "building a menu sends nothing";
	EXPECT_TRUE(TeskuLibraryWidgets::MakeCollectionsMenu(Selected({})).Get().GetTypeAsString().Len() > 0);
}

TEST_F(FTeskuCollectionWidgetsTest, AddToIsDisabledOnlyWhenALoadedCollectionHoldsEverySelectedAsset)
{
	Open("p1");
	struct FCase
	{
		const char* What;
		FTeskuCollectionSelection Selection;
		const char* Expected;
	};
	const std::string Tail = "---\nNew collection... [Icons.Plus] {Make a collection with these assets in it}\n";
	// "A2" counts as a2, so ids are compared without regard to case. The third case selects a1,
	// which is in Picks, but the added library id keeps the entry enabled. Later is not loaded and
	// is enabled in each case.
	const FCase Cases[] = {
		{"all in Picks", Selected({TEXT("a1"), TEXT("A2")}), "Picks [Icons.Star] {Already in this collection} (disabled)\nLater [Icons.Star]\n"},
		{"one not in Picks", Selected({TEXT("a1"), TEXT("a3")}), "Picks [Icons.Star]\nLater [Icons.Star]\n"},
		{"library ids are never compared", Selected({TEXT("a1")}, {TEXT("lib-a1")}), "Picks [Icons.Star]\nLater [Icons.Star]\n"},
		{"library ids alone", Selected({}, {TEXT("lib-a1")}), "Picks [Icons.Star]\nLater [Icons.Star]\n"},
	};
	for (const FCase& Case : Cases)
	{
		FMenuBuilder Menu(true, nullptr);
		TeskuLibraryWidgets::BuildAddToCollectionMenu(Menu, Case.Selection);
		EXPECT_EQ(Describe(Menu), Case.Expected + Tail) << Case.What;
	}

	// What an entry sends is fixed when the menu is built, whatever the cache does next.
	FMenuBuilder Menu(true, nullptr);
	TeskuLibraryWidgets::BuildAddToCollectionMenu(Menu, Selected({TEXT("a3")}, {TEXT("lib-x")}));
	// Picks now belongs to collection:c9 and c1 is gone from the cache. The entry built before
	// this still sends collection:c1, so a cache refresh under an open menu cannot redirect the
	// click.
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {}), ProjectOf(TEXT("collection:c9"), TEXT("Picks"), {})});
	EntryOf(Menu, TEXT("Picks")).Action.Execute();
	EXPECT_EQ(SentText(), R"(add_to_collection {"collection_id":"collection:c1","asset_ids":["a3"],"library_asset_ids":["lib-x"]})");
}

TEST_F(FTeskuCollectionWidgetsTest, TheNamePopupSendsATrimmedNameOnEnterOnly)
{
	Open("collection:c1");
	FMenuBuilder Menu(true, nullptr);
	TeskuLibraryWidgets::FillCollectionsMenu(Menu, Selected({TEXT("a3")}));

	EntryOf(Menu, TEXT("New collection with the 1 selected")).Action.Execute();
	TSharedPtr<STextEntryPopup> Shown = Popup();
	ASSERT_TRUE(Shown.IsValid());
	FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	EXPECT_TRUE(FSlateTesting::FindText(Shown.ToSharedRef(), TEXT("New collection with 1 asset")).IsValid());
	EXPECT_TRUE(Shown->GetTextBox()->GetEditableText()->HasKeyboardFocus()) << "typing goes to the popup at once";
	// A name of spaces only is empty once trimmed: Enter closes the popup but sends nothing, which
	// the empty SentText after the loop confirms.
	ASSERT_TRUE(FSlateTesting::TypeText(Shown->GetTextBox(), TEXT("   ")));
	ASSERT_TRUE(FSlateTesting::Commit(Shown->GetTextBox()));
	EXPECT_FALSE(Popup().IsValid()) << "Enter closes the popup";

	for (const TCHAR* How : {TEXT("escape"), TEXT("focus")})
	{
		TeskuLibraryWidgets::PromptNewCollection(Selected({}));
		Shown = Popup();
		ASSERT_TRUE(Shown.IsValid());
		EXPECT_TRUE(FSlateTesting::FindText(Shown.ToSharedRef(), TEXT("New collection")).IsValid());
		ASSERT_TRUE(FSlateTesting::TypeText(Shown->GetTextBox(), TEXT("Props")));
		if (FString(How) == TEXT("escape"))
		{
			ASSERT_TRUE(FSlateTesting::PressKey(Shown->GetTextBox(), EKeys::Escape));
			EXPECT_FALSE(Popup().IsValid()) << "Escape closes the popup";
		}
		else
		{
			FSlateApplication::Get().ClearKeyboardFocus();
			EXPECT_TRUE(Popup().IsValid()) << "a focus that moves away leaves it open";
			// The popup is still open here, so it is closed by hand. Otherwise the next Popup()
			// call could return this one.
			FSlateApplication::Get().DismissAllMenus();
		}
	}
	// Covers all three ways out so far: Enter on a blank name, Escape, and dismissing the popup.
	EXPECT_EQ(SentText(), "");

	// The title follows the number of assets: "New collection" for none, "with 1 asset" for one
	// and "with 3 assets" here.
	TeskuLibraryWidgets::PromptNewCollection(Selected({TEXT("a1"), TEXT("a2"), TEXT("a3")}));
	Shown = Popup();
	ASSERT_TRUE(Shown.IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(Shown.ToSharedRef(), TEXT("New collection with 3 assets")).IsValid());
	ASSERT_TRUE(FSlateTesting::TypeText(Shown->GetTextBox(), TEXT("  Props  ")));
	ASSERT_TRUE(FSlateTesting::Commit(Shown->GetTextBox()));
	EXPECT_EQ(SentText(), R"(create_collection {"name":"Props","asset_ids":["a1","a2","a3"]})");
	EXPECT_EQ(NotesText(), "");
	// Lets the creation finish before the rename, because a collection change is refused while
	// another one runs.
	DrainJobs();

	// Rename starts from the name it has; the popup is never wider than 320.
	Sent.Reset();
	TeskuLibraryWidgets::PromptRenameCollection(TEXT("collection:c1"), TEXT("Picks"));
	Shown = Popup();
	ASSERT_TRUE(Shown.IsValid());
	FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	EXPECT_EQ(Utf8(Shown->GetTextBox()->GetText().ToString()), "Picks");
	EXPECT_TRUE(FSlateTesting::FindText(Shown.ToSharedRef(), TEXT("Collection name")).IsValid());
	// Sixty wide letters would push the popup past its limit if it grew with its text.
	ASSERT_TRUE(FSlateTesting::TypeText(Shown->GetTextBox(), FString::ChrN(60, TEXT('w'))));
	EXPECT_LE(Shown->GetDesiredSize().X, 320.0f);
	// Replaces the long name, so what is committed is " Best ", sent as "Best".
	Shown->GetTextBox()->SetText(FText::FromString(TEXT(" Best ")));
	ASSERT_TRUE(FSlateTesting::Commit(Shown->GetTextBox()));
	EXPECT_EQ(SentText(), R"(rename_collection {"collection_id":"collection:c1","name":"Best"})");

	// Without an active window nothing opens.
	FSlateApplication::Get().SetActiveTopLevelWindow(nullptr);
	TeskuLibraryWidgets::PromptNewCollection(Selected({}));
	EXPECT_FALSE(Popup().IsValid());
}

TEST_F(FTeskuCollectionWidgetsTest, EachChangeSendsItsParametersAndARefusalShowsAsAFailure)
{
	Open("collection:c1");
	const FTeskuCollectionSelection Local = Selected({TEXT("a3")}, {TEXT("lib-a9")});
	FMenuBuilder AssetMenu(true, nullptr);
	TeskuLibraryWidgets::AddCollectionMenuEntries(AssetMenu, Local);
	EntryOf(AssetMenu, TEXT("Remove from Picks")).Action.Execute();
	// Each change is drained before the next is sent, since a second one would be refused while
	// the first still runs.
	DrainJobs();
	EXPECT_TRUE(TeskuLibraryWidgets::SendAddToCollection(TEXT("collection:c2"), Selected({TEXT("a1")})));
	DrainJobs();
	EXPECT_TRUE(TeskuLibraryWidgets::SendCreateCollection(TEXT("Empty"), Selected({})));
	DrainJobs();
	// Empty id lists are left out of the parameters instead of being sent as empty arrays: the
	// second command has no "library_asset_ids", and the third carries only its name.
	EXPECT_EQ(SentText(), "remove_from_collection {\"collection_id\":\"collection:c1\",\"asset_ids\":[\"a3\"],\"library_asset_ids\":[\"lib-a9\"]}\n"
						  "add_to_collection {\"collection_id\":\"collection:c2\",\"asset_ids\":[\"a1\"]}\n"
						  "create_collection {\"name\":\"Empty\"}");
	EXPECT_EQ(NotesText(), "");

	// The command's own refusals come back at once as failure notifications, without buttons.
	Sent.Reset();
	// One character over the limit of 100. The command still appears in Sent, because the
	// interceptor sees it before it is refused.
	const FString Long = FString::ChrN(101, TEXT('n'));
	EXPECT_FALSE(TeskuLibraryWidgets::SendCreateCollection(Long, Selected({})));
	EXPECT_EQ(SentText(), "create_collection {\"name\":\"" + Utf8(Long) + "\"}");
	EXPECT_EQ(NotesText(), "2 A collection name has 1 to 100 characters.");

	// While one change still waits on the service, the next is refused.
	Notes.Reset();
	// Holding the service's answer keeps the first rename running for as long as the test needs.
	// Waiting until the answer is held makes the refusal of the second rename certain rather than
	// a matter of timing.
	Fake.HoldNextAnswer("collections");
	EXPECT_TRUE(TeskuLibraryWidgets::SendRenameCollection(TEXT("collection:c2"), TEXT("Soon")));
	ASSERT_TRUE(Fake.WaitForHeldAnswer("collections", 30.0));
	EXPECT_FALSE(TeskuLibraryWidgets::SendRenameCollection(TEXT("collection:c2"), TEXT("Sooner")));
	EXPECT_EQ(NotesText(), "2 A collection change is running.");
	// The first rename can finish only once its answer is released, so this has to come before
	// DrainJobs.
	Fake.ReleaseHeldAnswers();
	DrainJobs();

	EXPECT_FALSE(TeskuLibraryWidgets::RunCollectionCommand(TEXT("no_such_collection_command"), nullptr));
	// Looks only for the command's name in the last note, so the rest of the wording may change.
	EXPECT_NE(Notes.Last().Find(TEXT("no_such_collection_command")), INDEX_NONE) << NotesText();
}

TEST_F(FTeskuCollectionWidgetsTest, DeleteAsksAndSendsOnlyTheIdOnYes)
{
	Open("collection:c2");
	TArray<FString> Asked;
	// The hook holds a reference to Answer, so the test can switch from No to Yes between clicks
	// without installing a new hook.
	EAppReturnType::Type Answer = EAppReturnType::No;
	TeskuUi::ConfirmHook = [&Asked, &Answer](const FText& Title, const FText& Message, EAppMsgType::Type Buttons)
	{
		Asked.Add(FString::Printf(TEXT("%s | %s | %d"), *Title.ToString(), *Message.ToString(), (int32)Buttons));
		return Answer;
	};
	FMenuBuilder Menu(true, nullptr);
	// The selected a1 affects only the first entry of this menu. Delete sends the collection's id
	// and no assets.
	TeskuLibraryWidgets::FillCollectionsMenu(Menu, Selected({TEXT("a1")}));
	EntryOf(Menu, TEXT("Delete this collection")).Action.Execute();
	EXPECT_EQ(SentText(), "");
	Answer = EAppReturnType::Yes;
	EntryOf(Menu, TEXT("Delete this collection")).Action.Execute();
	EXPECT_EQ(SentText(), R"(delete_collection {"collection_id":"collection:c2"})");
	// Two clicks have to ask twice, so an earlier answer is not remembered. The assert also guards
	// the index on the next line.
	ASSERT_EQ(Asked.Num(), 2);
	EXPECT_EQ(Utf8(Asked[0]), "Delete collection | Delete the collection \"Later\"? Its assets stay in your Tesku library and in this project. | "
		+ std::to_string((int32)EAppMsgType::YesNo));
	DrainJobs();

	// Under automation with nobody answering, the question answers No.
	TeskuUi::ConfirmHook = nullptr;
	Sent.Reset();
	GIsAutomationTesting = true;
	TeskuLibraryWidgets::ConfirmDeleteCollection(TEXT("collection:c1"), TEXT("Picks"));
	// The flag is global, so it is set for this one call only; left on, it would change how later
	// tests behave.
	GIsAutomationTesting = false;
	EXPECT_EQ(SentText(), "");
}
