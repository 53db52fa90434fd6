// open_tesku_tab in an editor with an interface: the main tab docks once in the main window, the
// panel changes apply in their order, a floating window is placed, the sim information tab has
// a window of its own; the headless editor docks it on its off-screen desktop, and a run without
// an interface has nothing to open; what the call asks for is laid out before it answers.
#include "EditorModuleTest.h"

#include "Editor.h"
#include "Engine/Engine.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Misc/StringOutputDevice.h"
#include "Settings/TeskuProjectUserState.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Main/STeskuPanel.h"
#include "UnrealClient.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/SWindow.h"

namespace
{
	// Runs open_tesku_tab through the command registry and compares its answer with the live tabs,
	// windows and panel. Ok is for calls that must succeed and returns their result object, while
	// Code pulls the error code from those that must be refused. WindowOf and LiveTabsOf turn the
	// answer and the tab manager's state into plain values. Tests start the module in a mode
	// first, and they open a tab before they float it or read its window. Calls within a test
	// build on one another, since the panel keeps its tab, view and search text between them.
	class FOpenTabToolTest : public FEditorModuleTest
	{
	protected:
		static TSharedPtr<FJsonObject> Ok(const TCHAR* Params)
		{
			const FTeskuEnvelope Envelope = Run(TEXT("open_tesku_tab"), Params);
			EXPECT_TRUE(Envelope.Ok()) << Utf8(Params) << " -> " << Utf8(Envelope.ToString(false));
			const TSharedPtr<FJsonObject>* Result = nullptr;
			return Envelope.Body.IsValid() && Envelope.Body->TryGetObjectField(TEXT("result"), Result) ? *Result : MakeShared<FJsonObject>();
		}

		static std::string Code(const FTeskuEnvelope& Envelope)
		{
			const TSharedPtr<FJsonObject>* Error = nullptr;
			return Envelope.Body.IsValid() && Envelope.Body->TryGetObjectField(TEXT("error"), Error) ? Utf8((*Error)->GetStringField(TEXT("code"))) : "<ok>";
		}

		static TArray<double> WindowOf(const TSharedPtr<FJsonObject>& Result)
		{
			TArray<double> Numbers;
			const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
			if (Result->TryGetArrayField(TEXT("window"), Values))
			{
				for (const TSharedPtr<FJsonValue>& Value : *Values) { Numbers.Add(Value->AsNumber()); }
			}
			return Numbers;
		}

		static int32 LiveTabsOf(FName Id)
		{
			int32 Count = 0;
			for (const TSharedRef<SDockTab>& Tab : FGlobalTabmanager::Get()->GetLiveTabs()) { Count += Tab->GetLayoutIdentifier() == Id ? 1 : 0; }
			return Count;
		}

		static TSharedRef<SDockTab> LiveTab(FName Id) { return FGlobalTabmanager::Get()->FindExistingLiveTab(Id).ToSharedRef(); }
	};
}

// Covers the two modes without a desktop of their own, which behave differently: the headless
// editor still has a Slate window to dock in, while a commandlet has none.
TEST_F(FOpenTabToolTest, TheHeadlessEditorDocksTheTabOnItsDesktopAndARunWithoutAnInterfaceHasNone)
{
	Start(EEditorBootMode::HeadlessEditor);
	const TSharedPtr<FJsonObject> Docked = Ok(TEXT("{\"tab\": \"Jobs\"}"));
	EXPECT_EQ(Utf8(Docked->GetStringField(TEXT("tab"))), "Jobs");
	EXPECT_FALSE(Docked->GetBoolField(TEXT("floating")));
	EXPECT_EQ(WindowOf(Docked), (TArray<double>{0.0, 0.0, 1920.0, 1080.0})) << "the main window fills the off-screen desktop";
	EXPECT_EQ(LiveTabsOf(FTeskuEditorModule::TabId), 1);
	// The module and then the editor are taken down in full, because the second half boots in
	// another mode.
	StopModule();
	UE::Editor::Shutdown();

	// A commandlet has no interface: nothing to open, and nothing changes.
	Start(EEditorBootMode::Commandlet);
	// Run is used instead of Ok, since Ok would report the expected refusal as a failure.
	const FTeskuEnvelope Envelope = Run(TEXT("open_tesku_tab"), TEXT("{\"tab\": \"Jobs\"}"));
	EXPECT_EQ(Code(Envelope), "no_ui");
	EXPECT_EQ(Utf8(Envelope.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("message"))), "The Tesku tab could not be opened (headless session?).");
	EXPECT_EQ(LiveTabsOf(FTeskuEditorModule::TabId), 0);
	EXPECT_FALSE(STeskuPanel::Get().IsValid());
}

TEST_F(FOpenTabToolTest, TheMainTabDocksOnceInTheMainWindow)
{
	Start(EEditorBootMode::Editor);
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("{}"));
	EXPECT_TRUE(Result->GetBoolField(TEXT("opened")));
	ASSERT_TRUE(STeskuPanel::Get().IsValid());
	// No tab was asked for, so the answer names the one the panel happens to show.
	EXPECT_EQ(Result->GetStringField(TEXT("tab")), STeskuPanel::Get()->GetActiveTabName());
	EXPECT_FALSE(Result->GetBoolField(TEXT("floating")));
	const TSharedPtr<SWindow> Root = FGlobalTabmanager::Get()->GetRootWindow();
	ASSERT_TRUE(Root.IsValid());
	// For a docked tab the reported rectangle is that of the main window: position first, then
	// size.
	EXPECT_EQ(WindowOf(Result), (TArray<double>{Root->GetPositionInScreen().X, Root->GetPositionInScreen().Y, Root->GetSizeInScreen().X, Root->GetSizeInScreen().Y}));

	// The console command and the tool focus the same tab.
	FStringOutputDevice Output;
	// Two console calls and one more tool call follow the first opening, and there must still be a
	// single live tab in the same window.
	EXPECT_TRUE(GEngine->Exec(nullptr, TEXT("Tesku.OpenTab"), Output));
	EXPECT_TRUE(GEngine->Exec(nullptr, TEXT("Tesku.OpenTab"), Output));
	Ok(TEXT("{}"));
	EXPECT_EQ(LiveTabsOf(FTeskuEditorModule::TabId), 1);
	EXPECT_EQ(LiveTab(FTeskuEditorModule::TabId)->GetParentWindow(), Root);
}

TEST_F(FOpenTabToolTest, PanelChangesApplyInTheirOrder)
{
	Start(EEditorBootMode::Editor);
	Ok(TEXT("{}"));
	const TSharedPtr<STeskuPanel> Panel = STeskuPanel::Get();
	ASSERT_TRUE(Panel.IsValid());

	using EView = STeskuPanel::ELibraryView;
	// NewSearches is how many library searches the one call starts, not a running total.
	struct FCase { const TCHAR* Params; const char* Tab; EView View; const char* Search; int32 NewSearches; };
	// The rows share one panel and depend on their order: the search text mug set by the fourth
	// row is still there in the last two. A library view wins over the tab named in the same call,
	// as Jobs with project ends on Library, and show_in_project alone also leads to the project
	// view. The last row shows that a tab name is matched without regard to case.
	const FCase Cases[] = {
		{TEXT("{\"tab\": \"Jobs\"}"), "Jobs", EView::Remote, "", 0},
		{TEXT("{\"tab\": \"Jobs\", \"library_view\": \"project\"}"), "Library", EView::Project, "", 1},
		{TEXT("{\"library_view\": \"project\", \"show_in_project\": \"chair\"}"), "Library", EView::Project, "chair", 1},
		{TEXT("{\"tab\": \"Create\", \"show_in_project\": \"mug\"}"), "Library", EView::Project, "mug", 1},
		{TEXT("{\"library_view\": \"tesku\"}"), "Library", EView::Remote, "mug", 0},
		{TEXT("{\"tab\": \"retexture\"}"), "Retexture", EView::Remote, "mug", 0},
	};
	for (const FCase& Case : Cases)
	{
		// Taken before the call, so that the difference counts only its own searches. In the third
		// row two parameters together still cause just one.
		const int32 SearchesBefore = Panel->GetLibrarySearchCount();
		EXPECT_EQ(Utf8(Ok(Case.Params)->GetStringField(TEXT("tab"))), Case.Tab) << Utf8(Case.Params);
		EXPECT_EQ(Panel->GetLibraryView(), Case.View) << Utf8(Case.Params);
		EXPECT_EQ(Utf8(Panel->GetLibrarySearchText()), Case.Search) << Utf8(Case.Params);
		EXPECT_EQ(Panel->GetLibrarySearchCount() - SearchesBefore, Case.NewSearches) << Utf8(Case.Params);
	}

	// In the panel's field, autopbr is 1 and retexture is 0. Both values are set in turn, so a
	// default that happens to match cannot hide a call that does nothing.
	Ok(TEXT("{\"mode\": \"autopbr\", \"connection\": true}"));
	EXPECT_EQ(Panel->RetextureMode, 1);
	EXPECT_TRUE(Panel->bShowConnection);
	Ok(TEXT("{\"mode\": \"retexture\", \"connection\": false}"));
	EXPECT_EQ(Panel->RetextureMode, 0);
	EXPECT_FALSE(Panel->bShowConnection);

	Ok(TEXT("{\"tile_scale\": 2}"));
	EXPECT_FLOAT_EQ(TeskuLibraryWidgets::GetTileScale(), 2.0f);
	// The scale has to reach the project's user state as well as the live widgets.
	EXPECT_FLOAT_EQ(UTeskuProjectUserState::Get()->LibraryTileScale, 2.0f);
	// The tab is docked at this point, yet the narrow size is answered with invalid_params and not
	// with docked, so the values are checked before the window is looked at.
	for (const TCHAR* Refused : {TEXT("{\"tile_scale\": 2.5}"), TEXT("{\"width\": 100, \"height\": 600}"), TEXT("{\"tab\": \"Settings\"}")})
	{
		EXPECT_EQ(Code(Run(TEXT("open_tesku_tab"), Refused)), "invalid_params") << Utf8(Refused);
	}
}

TEST_F(FOpenTabToolTest, OnlyAFloatingTabWindowIsPlaced)
{
	Start(EEditorBootMode::Editor);
	Ok(TEXT("{}"));
	const TSharedPtr<SWindow> Root = FGlobalTabmanager::Get()->GetRootWindow();
	// Kept for the end of the test, where the main window must still have this size.
	const FVector2D RootSize = Root->GetSizeInScreen();

	// Docked: a size is refused, though the panel changes stay; a position alone moves nothing.
	EXPECT_EQ(Code(Run(TEXT("open_tesku_tab"), TEXT("{\"width\": 800, \"height\": 600, \"tab\": \"Jobs\"}"))), "docked");
	EXPECT_EQ(Utf8(STeskuPanel::Get()->GetActiveTabName()), "Jobs");
	const TSharedPtr<FJsonObject> Moved = Ok(TEXT("{\"x\": 5, \"y\": 6}"));
	// The rectangle is unchanged from the docked one: the position 5, 6 is accepted but has no
	// effect.
	EXPECT_EQ(WindowOf(Moved), (TArray<double>{0.0, 0.0, RootSize.X, RootSize.Y}));

	// From here on the tab has a window of its own, at 100, 100 and 640 by 480, which is where the
	// first row starts.
	FGlobalTabmanager::Get()->FloatTab(LiveTab(FTeskuEditorModule::TabId), FVector2D(100.0, 100.0), FVector2D(640.0, 480.0));
	struct FCase { const TCHAR* Params; TArray<double> Window; };
	// The rows build on one another. A size alone keeps the position 100, 100; a size with a
	// position changes both; a position alone changes nothing, so the third row expects the second
	// one's rectangle again.
	const FCase Cases[] = {
		{TEXT("{\"width\": 800, \"height\": 600}"), {100.0, 100.0, 800.0, 600.0}},
		{TEXT("{\"x\": 10.5, \"y\": 20, \"width\": 900, \"height\": 700}"), {10.5, 20.0, 900.0, 700.0}},
		{TEXT("{\"x\": 300, \"y\": 400}"), {10.5, 20.0, 900.0, 700.0}},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Ok(Case.Params);
		EXPECT_TRUE(Result->GetBoolField(TEXT("floating"))) << Utf8(Case.Params);
		EXPECT_EQ(WindowOf(Result), Case.Window) << Utf8(Case.Params);
	}
	EXPECT_EQ(Root->GetSizeInScreen(), RootSize);
}

TEST_F(FOpenTabToolTest, TheSimInfoTabIsPlacedInsteadOfTheMainOne)
{
	Start(EEditorBootMode::Editor);
	const TSharedPtr<FJsonObject> Alone = Ok(TEXT("{\"sim_info\": true}"));
	// Opening the sim information tab does not open the main panel, so there is no active tab to
	// report.
	EXPECT_FALSE(Alone->HasField(TEXT("tab"))) << "the main panel is closed";
	EXPECT_EQ(LiveTabsOf(FTeskuEditorModule::SimInfoTabId), 1);
	EXPECT_EQ(LiveTabsOf(FTeskuEditorModule::TabId), 0);

	Ok(TEXT("{}"));
	// The two windows get different places and sizes, so that moving the wrong one would show in
	// the checks below.
	FGlobalTabmanager::Get()->FloatTab(LiveTab(FTeskuEditorModule::TabId), FVector2D(50.0, 50.0), FVector2D(500.0, 400.0));
	FGlobalTabmanager::Get()->FloatTab(LiveTab(FTeskuEditorModule::SimInfoTabId), FVector2D(700.0, 50.0), FVector2D(400.0, 300.0));
	const TSharedPtr<FJsonObject> Placed = Ok(TEXT("{\"sim_info\": true, \"x\": 720, \"width\": 450, \"height\": 350, \"tab\": \"Create\"}"));
	// y was left out of the call and stays at 50, while x goes from 700 to 720 and the size
	// becomes 450 by 350.
	EXPECT_EQ(WindowOf(Placed), (TArray<double>{720.0, 50.0, 450.0, 350.0}));
	EXPECT_EQ(Utf8(Placed->GetStringField(TEXT("tab"))), "Create") << "the open main panel still takes the changes";
	// The main tab's window keeps the size it was floated with; only the sim information window
	// was placed.
	EXPECT_EQ(LiveTab(FTeskuEditorModule::TabId)->GetParentWindow()->GetSizeInScreen(), FVector2D(500.0, 400.0));
}

TEST_F(FOpenTabToolTest, OnlyTheShownTabsControlsInsideTheWindowReadAsOnScreen)
{
	Start(EEditorBootMode::HeadlessEditor);
	Ok(TEXT("{\"tab\": \"Library\"}"));
	// A narrow floating window: what does not fit lies past its edge. The Library tab is laid out
	// there first, so its controls keep rectangles once the Create tab comes to the front.
	const TSharedRef<SWindow> Narrow = FGlobalTabmanager::Get()->FloatTab(LiveTab(FTeskuEditorModule::TabId), FVector2D(100.0, 100.0), FVector2D(420.0, 700.0));
	// Lays the Library page out in its new window before Create takes its place in front.
	FSlateApplication::Get().Tick(ESlateTickType::Widgets);
	const TSharedPtr<FJsonObject> Listed = Ok(TEXT("{\"tab\": \"Create\"}"));
	EXPECT_TRUE(Listed->GetBoolField(TEXT("floating")));
	FSlateApplication::Get().Tick(ESlateTickType::Widgets);

	const FTeskuEnvelope Envelope = Run(TEXT("ui_list"), TEXT("{}"));
	ASSERT_TRUE(Envelope.Ok()) << Utf8(Envelope.ToString(false));
	const TArray<TSharedPtr<FJsonValue>>& Widgets = Envelope.Body->GetObjectField(TEXT("result"))->GetArrayField(TEXT("widgets"));
	int32 Shown = 0;
	for (const TSharedPtr<FJsonValue>& Value : Widgets)
	{
		const TSharedPtr<FJsonObject> Widget = Value->AsObject();
		const FString Id = Widget->GetStringField(TEXT("id"));
		// Controls that do not read as visible may keep an old rectangle, so they are left out of
		// the checks.
		if (!Widget->GetBoolField(TEXT("visible"))) { continue; }
		++Shown;
		// The other tabs' pages are behind the Create tab: none of their controls is on screen.
		for (const TCHAR* Behind : {TEXT("Library."), TEXT("Retexture."), TEXT("AutoPbr."), TEXT("Batches.")})
		{
			EXPECT_FALSE(Id.StartsWith(Behind, ESearchCase::CaseSensitive)) << Utf8(Id) << " reads on screen behind the Create tab";
		}
		// Controls in other windows have other bounds, so only those in the narrow window are
		// measured.
		if (Widget->GetStringField(TEXT("window")) != Narrow->GetTitle().ToString()) { continue; }
		const double X = Widget->GetNumberField(TEXT("x")), Y = Widget->GetNumberField(TEXT("y"));
		const double Right = X + Widget->GetNumberField(TEXT("width")), Bottom = Y + Widget->GetNumberField(TEXT("height"));
		// The window spans 100 to 520 across and 100 to 800 down. Half a unit of slack on each
		// side allows for rounding, which gives 99.5, 520.5 and 800.5.
		EXPECT_TRUE(X >= 99.5 && Y >= 99.5 && Right <= 520.5 && Bottom <= 800.5) << Utf8(Id) << " reads on screen past the window's edge";
	}
	// Without this, a list with nothing visible would pass the loop unchecked.
	EXPECT_GT(Shown, 0);
	const FTeskuEnvelope Sync = Run(TEXT("ui_locate"), TEXT("{\"id\": \"Library.Sync\"}"));
	ASSERT_TRUE(Sync.Ok());
	const TSharedPtr<FJsonObject> Located = Sync.Body->GetObjectField(TEXT("result"));
	// A control on a hidden page is still found by its id; only its visible flag tells that it
	// cannot be seen.
	EXPECT_TRUE(Located->GetBoolField(TEXT("found")));
	EXPECT_FALSE(Located->GetBoolField(TEXT("visible"))) << "the Library tab is not the one shown";
}

TEST_F(FOpenTabToolTest, TheAnswerAndTheNextCallSeeTheTabAskedForLaidOutWithoutWaitingForAFrame)
{
	// The panel opens on the Library page; the Create page is asked for in the same call, and no
	// frame of the desktop passes before the controls are listed.
	UTeskuProjectUserState::Get()->LastTab = 0;
	Start(EEditorBootMode::HeadlessEditor);
	const TSharedPtr<FJsonObject> Opened = Ok(TEXT("{\"tab\": \"Create\"}"));
	EXPECT_EQ(Utf8(Opened->GetStringField(TEXT("tab"))), "Create");
	const FTeskuEnvelope Envelope = Run(TEXT("ui_list"), TEXT("{\"prefix\": \"Create.\"}"));
	ASSERT_TRUE(Envelope.Ok()) << Utf8(Envelope.ToString(false));
	int32 Shown = 0;
	for (const TSharedPtr<FJsonValue>& Value : Envelope.Body->GetObjectField(TEXT("result"))->GetArrayField(TEXT("widgets")))
	{
		const TSharedPtr<FJsonObject> Widget = Value->AsObject();
		if (!Widget->GetBoolField(TEXT("visible"))) { continue; }
		++Shown;
		// A control that had not been laid out yet would have no width, so a positive one shows
		// that layout has taken place.
		EXPECT_GT(Widget->GetNumberField(TEXT("width")), 0.0) << Utf8(Widget->GetStringField(TEXT("id")));
	}
	EXPECT_GT(Shown, 0) << "the Create page's controls have their places at once";
	// The level viewport has given the docked column its share of the window already.
	ASSERT_NE(GEditor->GetActiveViewport(), nullptr);
	// The desktop is 1920 wide. A viewport below that has given up room to the docked tab, and one
	// above 960 has kept more than half.
	EXPECT_LT(GEditor->GetActiveViewport()->GetSizeXY().X, 1920);
	EXPECT_GT(GEditor->GetActiveViewport()->GetSizeXY().X, 960);
}
