// The Retexture page's "New look" mode over a retexture_state the tests script: its options and
// what each input writes, the buttons' enabling and the cost, the texts it makes from the state,
// the looks and their highlight, what each press sends, the drop target and the control tables.
#include "JobsTab/RetextureTabTest.h"

#include <atomic>

#include "Editor.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "HAL/PlatformProcess.h"
#include "Input/DragAndDrop.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeExit.h"
#include "Selection.h"
#include "Settings/TeskuProjectUserState.h"
#include "Styling/AppStyle.h"
#include "Support/TeskuLayoutAudit.h"
#include "Support/TeskuPanelConformance.h"
#include "Testing/ObjectTesting.h"
#include "UI/Kit/STeskuPromptTools.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SExpandableArea.h"
#include "Widgets/Text/STextBlock.h"
#include "WidgetSnapshotFile.h"

namespace
{
	// Runs the Retexture page over state that lies outside it: the scripted retexture_state, the
	// shared retexture options, the account's prices and balance, and the job and run queue
	// managers. A test changes one of these and then reads the page's texts, the state of its
	// tagged controls or the logged commands. Bound controls need a Layout before they are read,
	// while the text methods can be called at once. A newly scripted state reaches an open page
	// only with its next read, and since making a page reads once, tests that compare the log
	// clear it after NewPage.
	class FRetexturePageTest : public FRetextureTabTest
	{
	protected:
		// The same options object the page's inputs write, so tests can read what a control stored
		// or set a value without going through the control.
		static FTeskuRetextureOptions& Options() { return FTeskuTextureState::Get().Retexture; }

		bool IsOn(const TCHAR* Id) const
		{
			// A control that is missing reads as off. An expectation that something is off
			// therefore does not prove that it exists.
			const TSharedPtr<SWidget> Box = Find(Id);
			return Box.IsValid() && StaticCastSharedPtr<SCheckBox>(Box)->IsChecked();
		}

		void OpenAdvanced()
		{
			const TSharedRef<SExpandableArea> Area = StaticCastSharedRef<SExpandableArea>(Find(TEXT("Retexture.Advanced")).ToSharedRef());
			// A click toggles the area, so it is sent only while the area is closed; a second call
			// would otherwise shut it. The ASSERT leaves only this helper, not the test that
			// called it.
			if (!Area->IsExpanded()) { ASSERT_TRUE(FSlateTesting::Click(Area->GetHeaderButton())) << Utf8(FSlateTesting::GetLastRefusal()); }
			Layout();
		}

		static std::string TextOf(const TSharedPtr<SWidget>& Widget) { return Utf8(StaticCastSharedPtr<STextBlock>(Widget)->GetText().ToString()); }

		/** The highlight colour of the look tile whose button carries the id. */
		FLinearColor HighlightOf(const TCHAR* Id) const
		{
			// Climbs from the tagged button to the nearest border around it, whose background
			// carries the highlight.
			for (TSharedPtr<SWidget> At = Find(Id); At.IsValid(); At = At->GetParentWidget())
			{
				if (At->GetTypeAsString() == TEXT("SBorder")) { return StaticCastSharedPtr<SBorder>(At)->GetBorderBackgroundColor().GetSpecifiedColor(); }
			}
			ADD_FAILURE() << "no tile " << Utf8(Id);
			return FLinearColor::Black;
		}

		// The default content is no image. The tests that use it need a file that exists and has
		// the right extension, not one that can be decoded.
		FString WriteFile(const TCHAR* Name, const char* Bytes = "not really a picture") const
		{
			const FString Path = Project.Path() / Name;
			EXPECT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Bytes)), *Path));
			return Path;
		}
	};

	// The second look has no id on purpose, and the original has none either, so both kinds of
	// fallback appear on the page.
	const char* const CrateState = R"({"active_object": "Crate", "applies_to": "actor",
		"target": {"kind": "actor", "actor": "Crate", "actor_path": "/Game/Map.Map:PersistentLevel.Crate_1", "asset_path": "/Game/SM_Crate.SM_Crate"},
		"original_asset_id": null, "active_look": "Rusty", "look_items": [{"name": "Rusty", "pbr_asset_id": "pbr_1"}, {"name": "Clean"}]})";
}

TEST_F(FRetexturePageTest, AFreshStateShowsItsDefaultsAndEachInputWritesItsOptionQuietly)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	for (const TCHAR* On : {TEXT("Retexture.ModeEdit"), TEXT("Retexture.MethodMultiview"), TEXT("Retexture.ResultReplace"), TEXT("Retexture.ScopeTarget"),
			 TEXT("Retexture.ApplyAuto"), TEXT("Retexture.AutoUv"), TEXT("Retexture.UseSource")})
	{
		EXPECT_TRUE(IsOn(On)) << Utf8(On);
	}
	for (const TCHAR* Off : {TEXT("Retexture.ModeBlank"), TEXT("Retexture.MethodSequential"), TEXT("Retexture.ResultCopy"), TEXT("Retexture.ScopeFamily"),
			 TEXT("Retexture.ApplyAsset"), TEXT("Retexture.ApplyActor")})
	{
		EXPECT_FALSE(IsOn(Off)) << Utf8(Off);
	}
	// The copy's name belongs to the copy result, and a fresh state replaces the look on the mesh.
	EXPECT_FALSE(Enabled(TEXT("Retexture.ResultName")));
	EXPECT_FALSE(StaticCastSharedRef<SExpandableArea>(Find(TEXT("Retexture.Advanced")).ToSharedRef())->IsExpanded());

	int32 Broadcasts = 0;
	// Added after the page is built, so only broadcasts caused by the inputs below are counted.
	const FDelegateHandle Counted = FTeskuTextureState::Get().OnChanged.AddLambda([&Broadcasts]() { ++Broadcasts; });
	Calls.clear();
	OpenAdvanced();
	ASSERT_TRUE(Retype(TEXT("Retexture.Prompt"), TEXT("a rusty crate @crate")));
	ASSERT_TRUE(Retype(TEXT("Retexture.Reference"), TEXT(" /pics/crate.png ")));
	ASSERT_TRUE(Retype(TEXT("Retexture.ReferenceLabel"), TEXT("crate")));
	ASSERT_TRUE(Retype(TEXT("Retexture.Enhance"), TEXT("crisp")));
	// The radios switch to another choice. The last two are check boxes that start on, so one
	// press turns them off.
	for (const TCHAR* Id : {TEXT("Retexture.ModeBlank"), TEXT("Retexture.MethodSequential"), TEXT("Retexture.ResultCopy"), TEXT("Retexture.ScopeFamily"),
			 TEXT("Retexture.ApplyActor"), TEXT("Retexture.AutoUv"), TEXT("Retexture.UseSource")})
	{
		ASSERT_TRUE(Press(Id));
	}
	Layout();
	EXPECT_TRUE(Enabled(TEXT("Retexture.ResultName"))) << "on a copy, the copy can be named";
	// One character over the limit of 60, the smallest text that shows the cut.
	const FString SixtyOne = FString::ChrN(61, TEXT('n'));
	ASSERT_TRUE(Retype(TEXT("Retexture.ResultName"), SixtyOne));
	// Going back to replace after naming the copy shows that the name is disabled but not cleared.
	ASSERT_TRUE(Press(TEXT("Retexture.ResultReplace")));
	Layout();
	EXPECT_FALSE(Enabled(TEXT("Retexture.ResultName")));

	const FTeskuRetextureOptions& Now = Options();
	EXPECT_EQ(Utf8(Now.Prompt), "a rusty crate @crate");
	EXPECT_EQ(Utf8(Now.ReferencePath), " /pics/crate.png ") << "stored as typed";
	EXPECT_EQ(Utf8(Now.ReferenceLabel), "crate");
	EXPECT_EQ(Utf8(Now.Enhance), "crisp");
	EXPECT_EQ(Utf8(Now.Mode), "blank");
	EXPECT_EQ(Utf8(Now.Workflow), "sequential");
	EXPECT_EQ(Utf8(Now.Result), "replace");
	EXPECT_EQ(Now.Name, SixtyOne.Left(60)) << "cut to 60 and kept when the copy is no longer chosen";
	EXPECT_EQ(Utf8(Now.Scope), "family");
	EXPECT_EQ(Utf8(Now.ApplyTo), "actor");
	EXPECT_FALSE(Now.bAutoUv);
	EXPECT_FALSE(Now.bSourceAuto);
	// A broadcast makes the page read the state again, so a loud input would run a command while
	// the user types.
	EXPECT_EQ(Broadcasts, 0) << "inputs write quietly";
	EXPECT_EQ(CallsOf("retexture_state"), 0) << "and read nothing";
	// The lambda refers to a local counter, so it must be gone before the test returns.
	FTeskuTextureState::Get().OnChanged.Remove(Counted);
}

TEST_F(FRetexturePageTest, RadiosReadTheirWordsWithoutRegardToCase)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	FTeskuRetextureOptions& Set = Options();
	// Written straight into the options with no refresh, so the radios can follow only through
	// their bindings.
	Set.Mode = TEXT("BLANK");
	Set.Workflow = TEXT("Sequential");
	Set.Result = TEXT("add_material");
	Set.Scope = TEXT("FAMILY");
	// A word the page does not know. The apply choice then lights none of its three radios, while
	// an unknown result falls back to replace and an unknown mode to edit.
	Set.ApplyTo = TEXT("woven");
	Layout();
	EXPECT_TRUE(IsOn(TEXT("Retexture.ModeBlank")));
	EXPECT_FALSE(IsOn(TEXT("Retexture.ModeEdit")));
	EXPECT_TRUE(IsOn(TEXT("Retexture.MethodSequential")));
	EXPECT_TRUE(IsOn(TEXT("Retexture.ResultReplace"))) << "a result the page does not offer shows On this mesh";
	EXPECT_FALSE(IsOn(TEXT("Retexture.ResultCopy")));
	EXPECT_FALSE(Enabled(TEXT("Retexture.ResultName")));
	OpenAdvanced();
	EXPECT_TRUE(IsOn(TEXT("Retexture.ScopeFamily")));
	for (const TCHAR* Id : {TEXT("Retexture.ApplyAuto"), TEXT("Retexture.ApplyAsset"), TEXT("Retexture.ApplyActor")}) { EXPECT_FALSE(IsOn(Id)) << Utf8(Id); }

	// The radio already looks chosen, but the stored word is still add_material. The click has to
	// write its own word and not skip because it is on.
	ASSERT_TRUE(Press(TEXT("Retexture.ResultReplace")));
	EXPECT_EQ(Utf8(Set.Result), "replace") << "clicking the radio that is on stores its word";
	Set.Mode = TEXT("anything");
	Layout();
	EXPECT_TRUE(IsOn(TEXT("Retexture.ModeEdit")));
}

TEST_F(FRetexturePageTest, APromptPickedFromTheToolsIsStoredAndRefreshesOnce)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	int32 Broadcasts = 0;
	const FDelegateHandle Counted = FTeskuTextureState::Get().OnChanged.AddLambda([&Broadcasts]() { ++Broadcasts; });
	Calls.clear();
	const TSharedPtr<SWidget> Tools = FSlateTesting::FindFirstByType(Page.ToSharedRef(), TEXT("STeskuPromptTools"));
	ASSERT_TRUE(Tools.IsValid());
	// Builds the style menu directly, so no popup has to be opened and found.
	const TSharedRef<SWidget> Menu = StaticCastSharedPtr<STeskuPromptTools>(Tools)->MakeStyleMenu();
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Weathered"))) << Utf8(FSlateTesting::GetLastRefusal());
	// Only the start of the prompt is compared, which leaves the rest of the style's wording free
	// to change.
	EXPECT_TRUE(Options().Prompt.StartsWith(TEXT("weathered"))) << Utf8(Options().Prompt);
	// Unlike typing, a pick changes the prompt from outside the text box, and it announces that
	// exactly once.
	EXPECT_EQ(Broadcasts, 1);
	EXPECT_EQ(CallsOf("retexture_state"), 1) << "the broadcast refreshes the page once";
	FTeskuTextureState::Get().OnChanged.Remove(Counted);
}

TEST_F(FRetexturePageTest, TheEnhanceTextComesBackOnlyWhenTheLabelIsEmptiedToo)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	OpenAdvanced();
	const std::string Default = "lots of fine surface detail, flat even neutral lighting, no baked shadows or highlights";
	EXPECT_EQ(Utf8(Options().Enhance), Default);
	ASSERT_TRUE(Retype(TEXT("Retexture.Enhance"), TEXT("")));
	// One empty text is taken as the user's choice. Only when the label is empty as well do both
	// count as unset and get their defaults again.
	EXPECT_TRUE(Options().Enhance.IsEmpty()) << "emptied alone it stays empty";
	ASSERT_TRUE(Retype(TEXT("Retexture.ReferenceLabel"), TEXT("")));
	EXPECT_EQ(Utf8(Options().Enhance), Default) << "both emptied: the next read brings both back";
	EXPECT_EQ(Utf8(Options().ReferenceLabel), "reference");
}

TEST_F(FRetexturePageTest, OnlyTheFirstPageOfAnEditorRunTakesOverTheSavedPrompt)
{
	UTeskuProjectUserState* Saved = UTeskuProjectUserState::Get();
	// Set before the first page is made, since that page is the one that takes the prompt over.
	Saved->RetexturePrompt = TEXT("a mossy stone");
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	EXPECT_EQ(Utf8(Options().Prompt), "a mossy stone");
	// Emptied so that a second restore would show; with the old text still there, both outcomes
	// would look alike.
	Options().Prompt.Empty();
	NewPage();
	EXPECT_TRUE(Options().Prompt.IsEmpty()) << "a second page restores nothing";
	// The saved prompt sits on an object that outlives the test, so it is made anew to keep the
	// text out of later tests.
	UE::Testing::RecreateDefaultObject(UTeskuProjectUserState::StaticClass());
}

TEST_F(FRetexturePageTest, TheButtonsFollowRunningQueuedAndIdleRuns)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	struct FCase
	{
		const char* Name;
		bool bRunning;
		bool bQueued;
		bool bRun;
		bool bAddToQueue;
		bool bCancel;
	};
	// After the name come what is running and queued, then the expected Run, Add to queue and
	// Cancel. Run is off while a job runs, and adding to the queue needs a run that is under way
	// or waiting.
	const FCase Cases[] = {
		{"idle", false, false, true, false, false},
		{"queued only", false, true, true, true, false},
		{"running", true, false, false, true, true},
	};
	for (const FCase& Case : Cases)
	{
		// All rows share one page and the same managers, so each starts with an empty queue, and
		// the drain at its end stops the running job.
		FTeskuRunQueue::Get().Reset();
		if (Case.bQueued) { QueueRetexture(); }
		TSharedPtr<FTeskuJob> Job;
		if (Case.bRunning) { Job = RunningRetexture(); }
		Layout();
		EXPECT_EQ(Enabled(TEXT("Retexture.Run")), Case.bRun) << Case.Name;
		EXPECT_EQ(Enabled(TEXT("Retexture.AddToQueue")), Case.bAddToQueue) << Case.Name;
		EXPECT_EQ(Shows(TEXT("Retexture.Cancel")), Case.bCancel) << Case.Name;
		DrainJobs();
	}

	SetPrices(R"({"mesh_to_pbr": 30})", R"({"3d_retexture": 45})");
	// The two prices add up to 30 + 45 = 75, so 74 is one credit short.
	SetBalance(74);
	Layout();
	EXPECT_FALSE(Enabled(TEXT("Retexture.Run"))) << "a known balance below the known cost";
	SetBalance(-1);
	Layout();
	EXPECT_TRUE(Enabled(TEXT("Retexture.Run"))) << "an unknown balance does not disable";
	// The balance of 10 is below even the one price that stays known. Run must still be enabled,
	// as half a cost is not to be compared with the balance.
	SetBalance(10);
	SetPrices(nullptr, R"({"3d_retexture": 45})");
	Layout();
	EXPECT_TRUE(Enabled(TEXT("Retexture.Run"))) << "nor does an unknown cost";
}

TEST_F(FRetexturePageTest, TheCostTextAndBalanceLineFollowTheMethodAtOnce)
{
	SetPrices(R"({"mesh_to_pbr": 30})", R"({"3d_retexture": 45, "3d_retexture_sequential": 1970})");
	SetBalance(1000);
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	// The account's price for the PBR run and the studio's for the retexture are added: 30 + 45 =
	// 75. A balance of 1,000 covers that, so there is no top-up.
	EXPECT_EQ(TextOf(Find(TEXT("Retexture.Cost"))), "About 75 credits (retexture + PBR); saves into the project chosen under Save to.");
	EXPECT_FALSE(Shows(TEXT("Retexture.Balance.TopUp")));
	ASSERT_TRUE(Press(TEXT("Retexture.MethodSequential")));
	Layout();
	// The sequential method costs 30 + 1970 = 2,000, written with a thousands separator. That is
	// above the balance of 1,000, so the top-up appears.
	EXPECT_EQ(TextOf(Find(TEXT("Retexture.Cost"))), "About 2,000 credits (retexture + PBR); saves into the project chosen under Save to.");
	EXPECT_TRUE(Shows(TEXT("Retexture.Balance.TopUp"))) << "the balance line asks for the sequential cost";
	SetPrices(R"({})", R"({"3d_retexture": 45, "3d_retexture_sequential": 1970})");
	Layout();
	EXPECT_EQ(TextOf(Find(TEXT("Retexture.Cost"))), "Spends one retexture and one PBR run; saves into the project chosen under Save to.")
		<< "without the PBR price the whole cost is unknown";
}

TEST_F(FRetexturePageTest, TheTargetLineReadsTheState)
{
	// Fields of the wrong type read as missing: a number for applies_to means the asset, a string
	// for shared_with means nobody, and an assembly's numeric name, text count and text flag give
	// an empty name, 0 parts and no "prepared". The empty name leaves the two spaces in the last
	// line. Without an active object the assembly is not shown at all.
	const struct
	{
		const char* State;
		const char* Line;
	} Cases[] = {
		{nullptr, "Target: -"},
		{R"({"assembly": {"name": "Shelf", "parts": 5, "prepared": true}})", "Target: select a Static Mesh actor or asset."},
		{R"({"active_object": "Crate", "applies_to": "asset", "shared_with": ["A", "B"]})", "Target: Crate (look goes on the asset; 2 other actor(s) share it)"},
		{R"({"active_object": "Crate", "applies_to": "Actor", "shared_with": []})", "Target: Crate (look goes on the actor)"},
		{R"({"active_object": "Crate", "applies_to": 3, "shared_with": "A"})", "Target: Crate (look goes on the asset)"},
		{R"({"active_object": "Shelf", "assembly": {"name": "Shelf", "parts": 5, "prepared": true}})", "Target: Shelf (agent-built asset, 5 parts, prepared)"},
		{R"({"active_object": "Shelf", "assembly": {"name": 7, "parts": "5", "prepared": "true"}})", "Target:  (agent-built asset, 0 parts)"},
	};
	for (const auto& Case : Cases)
	{
		// Set directly and not through ScriptState, so that the first row can leave the page
		// without a state.
		State = Case.State ? Json(Case.State) : nullptr;
		NewPage();
		EXPECT_EQ(Utf8(Page->TargetText().ToString()), Case.Line) << (Case.State ? Case.State : "no state");
	}
	EXPECT_TRUE(Page->NotesText().IsEmpty());
}

TEST_F(FRetexturePageTest, NotesPutTheBlockerFirstAndAddNoEmptyLine)
{
	ScriptState(R"({"active_object": "Crate", "blocker": "Select one mesh.", "notes": ["The mesh has no UVs.", 3, "Sequential costs more."]})");
	NewPage();
	// The number among the notes is skipped without leaving a gap, and the blocker stands above
	// the notes.
	EXPECT_EQ(Utf8(Page->NotesText().ToString()), "Select one mesh.\nThe mesh has no UVs.\nSequential costs more.");
	ScriptState(R"({"active_object": "Crate", "blocker": "", "notes": ["The mesh has no UVs."]})");
	Page->Refresh();
	// An empty blocker must not put a line break in front of the first note.
	EXPECT_EQ(Utf8(Page->NotesText().ToString()), "The mesh has no UVs.");
	ScriptState(R"({"active_object": "Crate", "blocker": 5, "notes": "one"})");
	Page->Refresh();
	EXPECT_TRUE(Page->NotesText().IsEmpty()) << "fields of another type read as missing";
}

TEST_F(FRetexturePageTest, TheStatusQueueAndQualityLinesFollowTheJobsAndTheQueue)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	FTeskuRetextureOptions& Set = Options();
	// The target's name is put before a running job's message only; the status kept from the last
	// run is shown as it stands.
	Set.LastTarget = TEXT("Crate");
	Set.LastStatus = TEXT("Retextured Crate.");
	Set.LastQuality = TEXT("Some faces were hidden from every view.");
	EXPECT_EQ(Utf8(Page->StatusText().ToString()), "Retextured Crate.");
	EXPECT_EQ(Utf8(Page->LastQualityText().ToString()), "Some faces were hidden from every view.");
	// While a job runs, its message takes the place of the last status. The status is kept and
	// returns once the job is drained.
	RunningRetexture(TEXT("Painting the views..."));
	EXPECT_EQ(Utf8(Page->StatusText().ToString()), "Crate: Painting the views...");
	DrainJobs();
	EXPECT_EQ(Utf8(Page->StatusText().ToString()), "Retextured Crate.") << "after the job, the status again";
	// With no target name the message has to stand alone, without a leading colon.
	Set.LastTarget.Reset();
	RunningRetexture(TEXT("Retexturing..."));
	EXPECT_EQ(Utf8(Page->StatusText().ToString()), "Retexturing...") << "no empty label and no separator before the message";
	DrainJobs();

	EXPECT_EQ(Page->QueueVisibility(), EVisibility::Collapsed);
	QueueRetexture();
	QueueRetexture();
	EXPECT_EQ(Page->QueueVisibility(), EVisibility::Visible);
	EXPECT_EQ(Utf8(Page->QueueText().ToString()), "2 Retexture(s) waiting their turn (see the Jobs tab).");
	// The same two runs are still waiting, so the change of wording comes from the hold alone.
	FTeskuRunQueue::Get().Hold(FName(TeskuTexture::RetextureBusyKey()));
	EXPECT_EQ(Utf8(Page->QueueText().ToString()), "2 Retexture(s) waiting, held because a run was cancelled. Resume or remove them in the Jobs tab.");
}

TEST_F(FRetexturePageTest, TheReferenceHintLooksForTheLabelAnywhere)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	FTeskuRetextureOptions& Set = Options();
	// A path of spaces counts as no reference. An empty label falls back to "reference", and case
	// is ignored. The search wants the @ but no word end, so @crates counts as a mention of @crate
	// while a plain crate does not.
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Label;
		const TCHAR* Prompt;
		const char* Hint;
	} Cases[] = {
		{TEXT(""), TEXT("crate"), TEXT("@crate"), ""},
		{TEXT("   "), TEXT("crate"), TEXT("@crate"), ""},
		{TEXT("/tmp/ref.png"), TEXT(""), TEXT("a box like @REFERENCE"), "@reference in the prompt is replaced by the reference image."},
		{TEXT("/tmp/ref.png"), TEXT("crate"), TEXT("a box like @crates"), "@crate in the prompt is replaced by the reference image."},
		{TEXT("/tmp/ref.png"), TEXT("crate"), TEXT("a box like crate"), "The prompt does not mention @crate, so the image only guides the look overall."},
	};
	for (const auto& Case : Cases)
	{
		Set.ReferencePath = Case.Path;
		// The empty label in the third row does not bring the default texts back, because the
		// Enhance text is still filled.
		Set.ReferenceLabel = Case.Label;
		Set.Prompt = Case.Prompt;
		EXPECT_EQ(Utf8(Page->ReferenceHintText().ToString()), Case.Hint) << Utf8(Case.Prompt);
	}
}

TEST_F(FRetexturePageTest, TheCopysNameIsCutAtSixtyCharactersWithoutSplittingAPair)
{
	const FString Sixty = FString::ChrN(60, TEXT('a'));
	EXPECT_EQ(STeskuRetexture::CutName(Sixty + TEXT("b")), Sixty);
	EXPECT_EQ(STeskuRetexture::CutName(TEXT("short")), TEXT("short"));
	// A character outside the basic plane at the cut is dropped whole.
	const FString Pair = FString::ChrN(59, TEXT('a')) + FString(u"\U0001F600");
	// The character takes two UTF-16 units, the 60th and the 61st. Cutting after 60 would keep
	// half of it, so the cut moves back to 59.
	EXPECT_EQ(STeskuRetexture::CutName(Pair + TEXT("x")), FString::ChrN(59, TEXT('a')));
}

TEST_F(FRetexturePageTest, LooksMakeTilesWhoseHighlightFollowsTheStateWithoutARebuild)
{
	ScriptState(CrateState);
	NewPage();
	const TSharedPtr<SWidget> Original = Find(TEXT("Retexture.Look.Original"));
	ASSERT_TRUE(Original.IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(Find(TEXT("Retexture.State")).ToSharedRef(), TEXT("Original")).IsValid());
	EXPECT_FALSE(Find(TEXT("Retexture.RetryThumbnail.Original")).IsValid()) << "no original picture: the text box";
	EXPECT_TRUE(Find(TEXT("Retexture.RetryThumbnail.pbr_1")).IsValid());
	// The second look's id is empty, so its controls carry the prefix with nothing after it.
	EXPECT_TRUE(Find(TEXT("Retexture.Look.")).IsValid()) << "a look without an id has the bare prefixes";
	EXPECT_TRUE(Find(TEXT("Retexture.RetryThumbnail.")).IsValid());
	EXPECT_TRUE(Find(TEXT("Retexture.HoldOriginal")).IsValid());
	// Read from the editor's style, so the comparison holds under another selection colour.
	const FLinearColor Selection = FAppStyle::GetSlateColor(TEXT("SelectionColor")).GetSpecifiedColor();
	EXPECT_EQ(HighlightOf(TEXT("Retexture.Look.pbr_1")), Selection);
	EXPECT_EQ(HighlightOf(TEXT("Retexture.Look.Original")), FLinearColor::Transparent);

	// Names and ids that differ only in case keep the tiles; the highlight moves with the state.
	const TSharedPtr<SWidget> Tile = Find(TEXT("Retexture.Look.pbr_1"));
	ScriptState(R"({"active_object": "Crate", "applies_to": "actor", "target": {"actor_path": "Crate_1", "asset_path": "/Game/SM_Crate.SM_Crate"},
		"original_asset_id": null, "active_look": "original", "look_items": [{"name": "RUSTY", "pbr_asset_id": "PBR_1"}, {"name": "clean"}]})");
	Page->Refresh();
	// The same widget as before: the new state spells names and ids in another case, and that must
	// not count as a change that rebuilds the tiles.
	EXPECT_EQ(Find(TEXT("Retexture.Look.pbr_1")), Tile);
	EXPECT_EQ(HighlightOf(TEXT("Retexture.Look.pbr_1")), FLinearColor::Transparent);
	EXPECT_EQ(HighlightOf(TEXT("Retexture.Look.Original")), Selection);
	ScriptState(R"({"active_object": "Crate", "active_look": null, "original_asset_id": null,
		"look_items": [{"name": "Rusty", "pbr_asset_id": "pbr_1"}, {"name": "Clean"}]})");
	Page->Refresh();
	// No active look is not the same as the original being active; a null must leave every tile
	// plain.
	EXPECT_EQ(HighlightOf(TEXT("Retexture.Look.Original")), FLinearColor::Transparent) << "no active look highlights nothing";

	ScriptState(R"({"active_object": "Crate", "original_asset_id": "orig_9", "look_items": [{"name": "Rusty", "pbr_asset_id": "pbr_1"}]})");
	Page->Refresh();
	// Tile still holds the old widget, so a new one cannot have the same address and the pointers
	// are enough to prove the rebuild.
	EXPECT_NE(Find(TEXT("Retexture.Look.pbr_1")), Tile) << "another original rebuilds";
	EXPECT_TRUE(Find(TEXT("Retexture.RetryThumbnail.Original")).IsValid()) << "the original's picture";

	ScriptState(R"({"active_object": "Crate", "look_items": []})");
	Page->Refresh();
	EXPECT_FALSE(Find(TEXT("Retexture.Look.Original")).IsValid()) << "no looks: an empty box";
	EXPECT_FALSE(Find(TEXT("Retexture.HoldOriginal")).IsValid());
}

TEST_F(FRetexturePageTest, ATileSendsSetLookToTheActorOrTheAsset)
{
	// The actor is sent only when the look goes on the actor, in whatever case, and a path to it
	// is known. With an empty path, or a look that goes on the asset, the mesh is sent instead.
	const struct
	{
		const char* AppliesTo;
		const char* ActorPath;
		const char* Sent;
	} Cases[] = {
		{"Actor", "Crate_1", R"(set_look {"look":"Rusty","actors":["Crate_1"]})"},
		{"actor", "", R"(set_look {"look":"Rusty","asset_path":"/Game/SM_Crate.SM_Crate"})"},
		{"asset", "Crate_1", R"(set_look {"look":"Rusty","asset_path":"/Game/SM_Crate.SM_Crate"})"},
	};
	for (const auto& Case : Cases)
	{
		ScriptState(std::string(R"({"active_object": "Crate", "applies_to": ")") + Case.AppliesTo + R"(", "target": {"actor_path": ")" + Case.ActorPath
			+ R"(", "asset_path": "/Game/SM_Crate.SM_Crate"}, "look_items": [{"name": "Rusty", "pbr_asset_id": "pbr_1"}]})");
		NewPage();
		Calls.clear();
		ASSERT_TRUE(Press(TEXT("Retexture.Look.pbr_1")));
		// The whole log is compared, so a second read of the state or a command out of order fails
		// as well.
		EXPECT_EQ(Calls, (std::vector<std::string>{Case.Sent, "retexture_state {}"})) << Case.AppliesTo;
	}
	// The page is still the one from the last row, whose look goes on the asset, so the original
	// is sent with the mesh's path too.
	ASSERT_TRUE(Press(TEXT("Retexture.Look.Original")));
	EXPECT_EQ(Presses().back(), R"(set_look {"look":"Original","asset_path":"/Game/SM_Crate.SM_Crate"})");

	// Without a target, or without a state, a tile sends nothing.
	ScriptState(R"({"active_object": "Crate", "target": null, "look_items": [{"name": "Rusty", "pbr_asset_id": "pbr_1"}]})");
	NewPage();
	Calls.clear();
	ASSERT_TRUE(Press(TEXT("Retexture.Look.pbr_1")));
	// The press itself must succeed, so it is the handler that finds no target and sends nothing.
	EXPECT_TRUE(Calls.empty());
	State = nullptr;
	Page->SetLook(TEXT("Rusty"));
	EXPECT_TRUE(Calls.empty());
}

TEST_F(FRetexturePageTest, EachButtonSendsItsCommandAndTheStateIsReadOnceAfter)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	// A waiting run is what enables Add to queue. As nothing is running, Run stays enabled too,
	// and one setup serves all five buttons.
	QueueRetexture();
	OpenAdvanced();
	const struct
	{
		const TCHAR* Id;
		const char* Sent;
	} Cases[] = {
		{TEXT("Retexture.Run"), "retexture {}"},
		{TEXT("Retexture.AddToQueue"), R"(retexture {"queue":true})"},
		{TEXT("Retexture.Reset"), "reset_look {}"},
		{TEXT("Retexture.Prepare"), "prepare_assembly {}"},
		{TEXT("Retexture.Group"), "group_as_asset {}"},
	};
	for (const auto& Case : Cases)
	{
		Calls.clear();
		ASSERT_TRUE(Press(Case.Id));
		EXPECT_EQ(Calls, (std::vector<std::string>{Case.Sent, "retexture_state {}"})) << Utf8(Case.Id);
	}
	EXPECT_TRUE(Notes.empty());

	// A refusal: one failure notification with the handler's message, one warning, then the read.
	Refusals.Add(TEXT("reset_look"), TEXT("Select the mesh or asset to reset."));
	Calls.clear();
	ASSERT_TRUE(Press(TEXT("Retexture.Reset")));
	EXPECT_EQ(Notes, std::vector<std::string>{"Select the mesh or asset to reset. (failure)"});
	EXPECT_EQ(Log->Count(ELogVerbosity::Warning, FName(TEXT("LogTesku"))), 1);
	// The log line names the command in front of the message, while the notification shows the
	// message alone.
	EXPECT_TRUE(Log->Contains(TEXT("reset_look: Select the mesh or asset to reset.")));
	// The state is read after a refusal just as after a success, so the page does not stay on what
	// it showed before the press.
	EXPECT_EQ(CallsOf("retexture_state"), 1);

	// A failed read empties the looks and the texts fall back.
	ScriptState(CrateState);
	Page->Refresh();
	ASSERT_TRUE(Find(TEXT("Retexture.Look.Original")).IsValid());
	// Without a scripted state the interceptor answers the read with an error, which must clear
	// the looks and not leave the old ones up.
	State = nullptr;
	Page->Refresh();
	EXPECT_FALSE(Find(TEXT("Retexture.Look.Original")).IsValid());
	EXPECT_EQ(Utf8(Page->TargetText().ToString()), "Target: -");
}

TEST_F(FRetexturePageTest, EachOfTheThreeEventsReadsTheStateOnce)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	EXPECT_EQ(CallsOf("retexture_state"), 1) << "built, then read once";
	const struct
	{
		const char* Name;
		TFunction<void()> Raise;
	} Events[] = {
		{"the texture state", []() { FTeskuTextureState::Get().OnChanged.Broadcast(); }},
		{"the selection", []() { USelection::SelectionChangedEvent.Broadcast(GEditor->GetSelectedActors()); }},
		{"the jobs", []() { FTeskuJobManager::Get().OnChanged.Broadcast(); }},
	};
	// Each event is raised alone on an emptied log, so one that is not heard, or is heard twice,
	// is reported by its name.
	for (const auto& Event : Events)
	{
		Calls.clear();
		Event.Raise();
		EXPECT_EQ(Calls, std::vector<std::string>{"retexture_state {}"}) << Event.Name;
	}
}

TEST_F(FRetexturePageTest, CancelAsksEveryRetextureJobEvenOneAskedBefore)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	Calls.clear();
	// A run that, once asked to stop, goes on finishing until the test lets it end: a holder that ends
	// at once could be gone before the second press.
	const TSharedRef<std::atomic<bool>> bEnd = MakeShared<std::atomic<bool>>(false);
	// A failed ASSERT returns early. Without this the loop below would never end and draining the
	// jobs in TearDown would have no end to wait for.
	ON_SCOPE_EXIT { bEnd->store(true); };
	// Uses the retexture kind and busy key so that the page takes it for one of its own runs. The
	// body never looks at the cancel request.
	const TSharedRef<FTeskuJob> Job = FTeskuJobManager::Get().Start(TEXT("retexture"), nullptr, FName(TeskuTexture::RetextureBusyKey()),
		TEXT("A Retexture run is in progress."), FString(),
		[bEnd](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			while (!bEnd->load()) { FPlatformProcess::Sleep(0.001f); }
			return MakeError(FTeskuError::Cancelled());
		}).GetValue();
	Job->SetMessage(TEXT("Retexturing..."));
	EXPECT_EQ(Calls, std::vector<std::string>{"retexture_state {}"}) << "a job's start is one refresh";
	Calls.clear();
	ASSERT_TRUE(Press(TEXT("Retexture.Cancel")));
	const std::string Sent = "cancel_job {\"job_id\":\"" + Utf8(Job->Id) + "\"}";
	EXPECT_EQ(Calls, (std::vector<std::string>{Sent, "retexture_state {}"}));
	// The interceptor only logs cancel_job and does not carry it out, so the test sets the request
	// itself before the second press.
	Job->bCancelRequested.store(true);
	Calls.clear();
	ASSERT_TRUE(Press(TEXT("Retexture.Cancel")));
	EXPECT_EQ(Calls, (std::vector<std::string>{Sent, "retexture_state {}"})) << "asked again while it finishes";
	// Lets the loop end before the drain.
	bEnd->store(true);
	DrainJobs();
	Layout();
	EXPECT_FALSE(Shows(TEXT("Retexture.Cancel")));
}

TEST_F(FRetexturePageTest, TheReferenceGoesToCreateWholeAndTheTabOpensWhateverTheUploadSaid)
{
	const FString Picture = WriteFile(TEXT("crate.png"));
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	Options().ReferencePath = TEXT("   ");
	Layout();
	EXPECT_FALSE(Shows(TEXT("Retexture.AsCreateReference"))) << "no file, no preview row";
	Calls.clear();
	// The row is hidden and cannot be clicked with the mouse, so the click is simulated. This
	// reaches the handler's own check for a blank path.
	StaticCastSharedPtr<SButton>(Find(TEXT("Retexture.AsCreateReference")))->SimulateClick();
	EXPECT_TRUE(Calls.empty()) << "a path of spaces sends nothing";

	Options().ReferencePath = TEXT("  ") + Picture + TEXT(" ");
	Layout();
	ASSERT_TRUE(Shows(TEXT("Retexture.ReferencePreview"))) << "a path with spaces around an existing file shows it";
	Refusals.Add(TEXT("upload_image"), TEXT("The image is too large."));
	ASSERT_TRUE(Press(TEXT("Retexture.AsCreateReference")));
	// The path is sent without the spaces around it, and the tab command follows although the
	// upload was refused.
	EXPECT_EQ(Presses(), (std::vector<std::string>{"upload_image {\"filepath\":\"" + Utf8(Picture) + "\",\"replace\":true}", R"(open_tesku_tab {"tab":"Create"})"}));
	EXPECT_EQ(Notes, std::vector<std::string>{"The image is too large. (failure)"}) << "only the upload is reported";
}

TEST_F(FRetexturePageTest, ADroppedImageBecomesTheReferenceAsGivenAndOtherFilesAreRefused)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	int32 Broadcasts = 0;
	const FDelegateHandle Counted = FTeskuTextureState::Get().OnChanged.AddLambda([&Broadcasts]() { ++Broadcasts; });
	Calls.clear();
	// The extension in capitals shows that images are recognised whatever its case, and the space
	// in the name must survive.
	const FString Picture = WriteFile(TEXT("Crate Look.WEBP"));
	const FString Text = WriteFile(TEXT("notes.txt"));
	EXPECT_FALSE(FSlateTesting::DropExternalFiles(Find(TEXT("Retexture.State")).ToSharedRef(), {Text})) << "a text file is not accepted";
	EXPECT_TRUE(Options().ReferencePath.IsEmpty());
	// The text file comes first, so the page has to look through the files for an image and not
	// just take the first.
	ASSERT_TRUE(FSlateTesting::DropExternalFiles(Find(TEXT("Retexture.State")).ToSharedRef(), {Text, Picture})) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Options().ReferencePath, Picture);
	// A drop writes its option as quietly as typing does, with no broadcast and no read.
	EXPECT_EQ(Broadcasts, 0);
	EXPECT_TRUE(Calls.empty()) << "no refresh";
	FTeskuTextureState::Get().OnChanged.Remove(Counted);
}

TEST_F(FRetexturePageTest, TheTablesAndTheKitsControlRules)
{
	// The order of the table is checked as well as its size, by its first and last entries; adding
	// a control means changing the counts here.
	TArray<FString> Actions;
	STeskuRetexture::UiActions().GenerateKeyArray(Actions);
	ASSERT_EQ(Actions.Num(), 10);
	EXPECT_EQ(Utf8(Actions[0]), "Retexture.Run");
	EXPECT_EQ(Utf8(Actions[9]), "Retexture.Cancel");
	ASSERT_EQ(STeskuRetexture::UiInputs().Num(), 26);
	EXPECT_EQ(Utf8(STeskuRetexture::UiInputs()[0]), "Retexture.Prompt");
	EXPECT_EQ(Utf8(STeskuRetexture::UiInputs()[25]), "Retexture.HoldOriginal");

	// An existing picture brings up the reference preview, the scripted state the looks, the
	// running job the cancel button, and the open area the advanced options, so the check below
	// meets those controls on the page.
	const FString Picture = WriteFile(TEXT("crate.png"));
	Options().ReferencePath = Picture;
	ScriptState(CrateState);
	NewPage();
	RunningRetexture();
	OpenAdvanced();
	const FTeskuPanelTables Tables{TEXT("STeskuRetexture"), STeskuRetexture::UiActions(), STeskuRetexture::UiInputs()};
	// Each finding becomes a failure of its own, so one run lists them all.
	for (const FString& Finding : FTeskuPanelConformance::Check(Page.ToSharedRef(), Tables)) { ADD_FAILURE() << Utf8(Finding); }
	// Sets the fixture's interceptor again, whatever the check left in its place.
	Intercept();
}

TEST_F(FRetexturePageTest, TheAdvancedOptionsReadWholeAtTheDockWidth)
{
	ScriptState(R"({"active_object": "Crate"})");
	NewPage();
	// The waiting run makes the queue line visible, so it takes part in the layout that is checked
	// and saved.
	QueueRetexture();
	const TSharedPtr<SWidget> Advanced = TeskuUi::FindTagged(Page.ToSharedRef(), TEXT("Retexture.Advanced"));
	ASSERT_TRUE(Advanced.IsValid());
	// Opened directly: this test is about the layout and needs no click on the header.
	StaticCastSharedPtr<SExpandableArea>(Advanced)->SetExpanded(true);
	Layout();

	// The long Enhance label wraps inside the 420 px page instead of running off it.
	const TSharedPtr<SWidget> Enhance = TeskuLayoutAudit::FindText(Page.ToSharedRef(), TEXT("Enhance ("));
	ASSERT_TRUE(Enhance.IsValid());
	// The half pixel above the page's width of 420 leaves room for rounding in the layout.
	EXPECT_LE(TeskuLayoutAudit::RectOf(Enhance).Right, 420.5);
	// Lying inside the page is not enough, since a label can be clipped within its own box.
	EXPECT_TRUE(TeskuLayoutAudit::IsWhole(Enhance)) << "the label is cut";

	// "Apply to" keeps a gap before its first choice, as the other row labels do.
	const TSharedPtr<SWidget> ApplyLabel = TeskuLayoutAudit::FindText(Page.ToSharedRef(), TEXT("Apply to"));
	ASSERT_TRUE(ApplyLabel.IsValid());
	const FSlateRect FirstChoice = TeskuLayoutAudit::RectOf(TeskuUi::FindTagged(Page.ToSharedRef(), TEXT("Retexture.ApplyAuto")));
	EXPECT_GE(FirstChoice.Left - TeskuLayoutAudit::RectOf(ApplyLabel).Left, 52.0) << "the labels' width";
	// Measured from the text's desired width and not from its box, because a box narrower than the
	// text would hide an overlap with the first choice.
	EXPECT_GE(FirstChoice.Left - (TeskuLayoutAudit::RectOf(ApplyLabel).Left + ApplyLabel->GetDesiredSize().X), 4.0) << "a gap after the label";

	const TArray<FString> Faults = TeskuLayoutAudit::Faults(*Window, 420.0);
	EXPECT_TRUE(Faults.IsEmpty()) << Utf8(FString::Join(Faults, TEXT("\n")));
	// Only the saving of the picture is checked; it is not compared with an earlier one here.
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), TEXT("retexture-queue")));
}
