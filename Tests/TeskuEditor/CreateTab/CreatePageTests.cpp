// The Create page as it is made and rebuilt: the loads a new page starts (quiet, only what is
// missing), its first view state and sections, the option combos refilled from the services on
// their change events without sending anything, the last result, and the rebuilds that must not
// happen (typing, unchanged candidates).
#include "CreateTab/CreateTabTest.h"

#include "Framework/Testing/SlateControlTesting.h"
#include "Testing/ClockTesting.h"
#include "Testing/LogCapture.h"
#include "Styling/AppStyle.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Layout/SExpandableArea.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Opens Create pages over a fake studio and reads back what they built from the services and
	// the stored user state. Changes travel one way: a test alters that state, a change event of
	// the generate service or the job manager fires, and the page refills its combos, result row
	// and tiles. Recorded commands show whether a rebuild sent anything by mistake. The services
	// are shared and outlive a page, so the tests put them in a known state before the step they
	// check.
	class FCreatePageTest : public FCreateTabTest
	{
	public:
		/** The projects listed from the fake studio, as a Refresh does at start. */
		void ListProjects()
		{
			// Under recording the command would only be noted down and the list would never load.
			StopRecording();
			ASSERT_TRUE(Run(TEXT("list_studio_projects")).Ok());
			// Loading has to finish before the drain, which would cancel a listing still on its
			// way.
			ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuGenerateService::Get().AreProjectsLoaded(); }, 30.0));
			DrainJobs();
		}

		// Turns entries into plain strings, so a failed comparison prints both lists; bLabels
		// picks the shown text instead of the value that is sent.
		static std::vector<std::string> Values(const TArray<STeskuCreate::FOptionPtr>& Options, bool bLabels = false)
		{
			std::vector<std::string> Out;
			for (const STeskuCreate::FOptionPtr& Option : Options) { Out.push_back(Utf8(bLabels ? Option->Label : Option->Value)); }
			return Out;
		}

		static std::string Selected(const TSharedPtr<STeskuCreate::FOptionCombo>& Combo)
		{
			const STeskuCreate::FOptionPtr Item = Combo.IsValid() ? Combo->GetSelectedItem() : nullptr;
			return Item.IsValid() ? Utf8(Item->Value) : "<none>";
		}
	};
}

TEST_F(FCreatePageTest, ANewPageLoadsOnlyWhatIsMissingAndQuietly)
{
	struct FCase
	{
		const char* What;
		bool bKey;
		bool bProjectsLoaded;
		bool bPricesCached;
		std::vector<std::string> Sent;
	};
	// Without a key nothing is asked for, although both the projects and the prices are missing.
	// With a key each load depends on its own data alone, and the projects are asked for before
	// the prices.
	const FCase Cases[] = {
		{"no key", false, false, false, {}},
		{"nothing loaded", true, false, false, {"list_studio_projects {}", "refresh_pricing {}"}},
		{"projects loaded", true, true, false, {"refresh_pricing {}"}},
		{"prices cached", true, false, true, {"list_studio_projects {}"}},
		{"both there", true, true, true, {}},
	};
	ListProjects();
	for (const FCase& Case : Cases)
	{
		FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), Case.bKey ? FString(TestKey) : FString()}});
		// Brings the project list to the state the case needs. The first two cases reset it, so
		// the third has to list again; the fourth resets once more and the fifth lists again.
		if (!Case.bProjectsLoaded) { FTeskuGenerateService::Get().Reset(); }
		else if (!FTeskuGenerateService::Get().AreProjectsLoaded()) { ListProjects(); }
		// An unset image price stands for prices that were not fetched yet.
		SetPrices(Case.bPricesCached ? TOptional<double>(2.0) : TOptional<double>(), TOptional<double>());
		// Has to follow ListProjects, which switches recording off.
		Record();
		Open(420.0f, true);
		EXPECT_EQ(SentText(), Case.Sent) << Case.What;
	}

	// A failed load writes its line and nothing else.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), FString(TestKey)}});
	FTeskuGenerateService::Get().Reset();
	SetPrices(TOptional<double>(), TOptional<double>());
	FLogCapture Log;
	Record([](const std::string& Name) { return Failing(TEXT("The service is down.")); });
	Open(420.0f, true);
	// Both loads are sent although each one fails, so the first failure does not hold back the
	// second.
	EXPECT_EQ(Sent.size(), 2u);
	EXPECT_TRUE(Log.Contains(TEXT("list_studio_projects: The service is down.")));
	EXPECT_TRUE(Log.Contains(TEXT("refresh_pricing: The service is down.")));
	// Nobody pressed anything, so a failed load stays in the log and does not reach the
	// notifications or the message line.
	EXPECT_TRUE(Notified.empty());
	EXPECT_TRUE(Page->Message.IsEmpty());
	EXPECT_FALSE(Page->bMessageIsError);
}

TEST_F(FCreatePageTest, ANewPageStartsWithOneImageAndTheStoredSections)
{
	Record();
	UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	// The two sections get opposite values, so a page that mixed them up would fail here.
	UserState->bCreateImageOpen = false;
	UserState->bCreateMintOpen = true;
	Open();
	EXPECT_EQ(Page->ImageCount, 1);
	EXPECT_FLOAT_EQ(Page->PreviewSize, 200.0f);
	EXPECT_FALSE(IsShown(TEXT("Create.NewProjectName")));
	ASSERT_TRUE(Page->CountCombo.IsValid());
	EXPECT_EQ(Selected(Page->CountCombo), "1");
	EXPECT_EQ(Values(Page->CountOptions, true), (std::vector<std::string>{"1 image", "2 images", "3 images", "4 images"}));
	EXPECT_TRUE(FSlateTesting::FindText(Find(TEXT("Create.Count")).ToSharedRef(), TEXT("1 image")).IsValid());

	const TSharedRef<SExpandableArea> Image = StaticCastSharedRef<SExpandableArea>(Find(TEXT("Create.ImageSection")).ToSharedRef());
	const TSharedRef<SExpandableArea> Mint = StaticCastSharedRef<SExpandableArea>(Find(TEXT("Create.MintSection")).ToSharedRef());
	EXPECT_FALSE(Image->IsExpanded());
	EXPECT_TRUE(Mint->IsExpanded());

	// A toggle is stored at once, and the next page opens so.
	Image->SetExpanded(true);
	// Both sections are now the reverse of how the page opened, so the stored flags must have
	// followed the toggles.
	Mint->SetExpanded(false);
	EXPECT_TRUE(UserState->bCreateImageOpen);
	EXPECT_FALSE(UserState->bCreateMintOpen);
	// A separate page without a window: it can know the sections' state only from the user state,
	// not from the first page.
	const TSharedRef<STeskuCreate> Second = SNew(STeskuCreate);
	EXPECT_TRUE(StaticCastSharedRef<SExpandableArea>(TeskuUi::FindTagged(Second, TEXT("Create.ImageSection")).ToSharedRef())->IsExpanded());
	EXPECT_FALSE(StaticCastSharedRef<SExpandableArea>(TeskuUi::FindTagged(Second, TEXT("Create.MintSection")).ToSharedRef())->IsExpanded());
	// True asks for the image section and false for the 3D section, which matches the flags just
	// stored.
	EXPECT_TRUE(STeskuCreate::IsSectionOpen(true));
	EXPECT_FALSE(STeskuCreate::IsSectionOpen(false));
}

TEST_F(FCreatePageTest, ChangeEventsRefillTheCombosAndSendNothing)
{
	Studio.AddProject("Props", 1.0, "root", "proj-props");
	Studio.AddProject("Sets", 2.0, "root", "proj-sets");
	ListProjects();
	SaveToDefault(false);
	// With 0 stored here, the first entry's label reads "Unreal 1".
	UTeskuProjectUserState::Get()->DefaultProjectNumber = 0;
	Record();
	Open();
	// Drops whatever opening the page sent, so the final check speaks only of the refills.
	Sent.clear();

	// The service lists the newest first.
	EXPECT_EQ(Values(Page->ProjectOptions, true), (std::vector<std::string>{"No specific project (Unreal 1)", "Sets", "Props"}));
	// Sets was added with the later time, 2.0 against 1.0, and so comes before Props; the default
	// entry stays in front of both.
	EXPECT_EQ(Values(Page->ProjectOptions), (std::vector<std::string>{"default", "proj-sets", "proj-props"}));
	// The default entry is listed but not chosen on the user's behalf.
	EXPECT_EQ(Selected(Page->ProjectCombo), "<none>") << "no save target yet";
	EXPECT_EQ(Selected(Page->ModelCombo), "hunyuan_3d_3_1");
	EXPECT_EQ(Values(Page->PolygonOptions, true), (std::vector<std::string>{"40K", "50K", "100K", "250K", "500K (default)", "1M", "1.5M"}));
	EXPECT_EQ(Selected(Page->PolygonCombo), "500000");
	EXPECT_TRUE(Page->TextureOptions.IsEmpty());
	EXPECT_FALSE(IsShown(TEXT("Create.Texture"))) << "no texture options collapse the row";

	// Another model through the service: the lists follow, the refill sends nothing.
	FTeskuGenerateService::Get().SetModelOptions(TEXT("tripo_h3_1"), 100000, TEXT("detailed"));
	// Fires the event the page listens to; the new model's lists and selections are read only
	// after the refill.
	FTeskuGenerateService::Get().OnChanged.Broadcast();
	Layout();
	EXPECT_EQ(Selected(Page->ModelCombo), "tripo_h3_1");
	EXPECT_EQ(Values(Page->TextureOptions, true), (std::vector<std::string>{"Standard", "Detailed"}));
	EXPECT_EQ(Selected(Page->TextureCombo), "detailed");
	EXPECT_TRUE(IsShown(TEXT("Create.Texture")));
	EXPECT_EQ(Utf8(Page->PolygonsText().ToString()), "100K (custom price)") << "a model without a default count";
	EXPECT_EQ(Values(Page->PolygonOptions, true)[0], "40K");

	// A save target in force is selected; one that is no longer listed leaves no selection.
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("PROJ-SETS");
	FTeskuGenerateService::Get().OnChanged.Broadcast();
	// The stored id is in capitals and the listed one in small letters, so matching ignores case
	// here too.
	EXPECT_EQ(Selected(Page->ProjectCombo), "proj-sets");
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("proj-gone");
	// Uses the job manager's event this time, which shows that both events refill the combos.
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_EQ(Selected(Page->ProjectCombo), "<none>");
	SaveToDefault(true);
	EXPECT_EQ(Selected(Page->ProjectCombo), "default");
	// The streamed text is evaluated only when the check fails, so index 0 is not read from an
	// empty list.
	EXPECT_TRUE(Sent.empty()) << SentText()[0];
}

TEST_F(FCreatePageTest, TheResultRowShowsTheNewestSucceededCreateWithAnAssetId)
{
	Record();
	Open();
	// Opening was recorded so that its loads start no real jobs; the jobs below go straight to the
	// manager.
	StopRecording();

	struct FRun
	{
		const TCHAR* Kind;
		const char* Result;
		// Null lets the job succeed with Result; any text makes it fail with that message.
		const TCHAR* Error;
	};
	// Listed from oldest to newest. Going back from the end, the page has to pass over the failed
	// Create, the image job although it carries an id, and the Create without an id. That leaves
	// asset-named, which is newer than asset-old.
	const FRun Runs[] = {
		{TEXT("create_3d_asset"), R"({"pbr_asset_id":"asset-old","asset_path":"/Game/Tesku/SM_Old.SM_Old"})", nullptr},
		{TEXT("create_3d_asset"), R"({"pbr_asset_id":"asset-named"})", nullptr},
		{TEXT("create_3d_asset"), R"({"asset_path":"/Game/Tesku/SM_NoId"})", nullptr},
		{TEXT("generate_image"), R"({"pbr_asset_id":"not-a-create"})", nullptr},
		{TEXT("create_3d_asset"), R"({})", TEXT("failed on purpose")},
	};
	for (const FRun& One : Runs)
	{
		const FString Failure = One.Error ? FString(One.Error) : FString();
		const TSharedPtr<FJsonObject> Answer = Json(One.Result);
		const auto Started = FTeskuJobManager::Get().Start(One.Kind, MakeShared<FJsonObject>(), NAME_None, FString(), FString(),
			[Answer, Failure](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				if (!Failure.IsEmpty()) { return MakeError(FTeskuError::Service(Failure, TEXT("test"))); }
				return MakeValue(Answer);
			});
		ASSERT_TRUE(Started.HasValue());
		// Waited for, not drained: a drain cancels what still runs, and a cancelled Create is no result.
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0));
		// Jobs are ordered by their start time.
		UE::Testing::AdvanceWallClock(1.0);
	}
	// The last job's change reaches the page through the game thread's queue.
	EXPECT_TRUE(UE::Testing::PumpUntil([this]() { return Page->ResultAssetId == TEXT("asset-named"); }, 30.0));
	Layout();
	EXPECT_EQ(Utf8(Page->ResultAssetId), "asset-named");
	// The chosen result carries an id but no path to take a name from, so the general name is
	// shown.
	EXPECT_EQ(Utf8(Page->ResultName), "Tesku Asset") << "no asset_path";
	EXPECT_EQ(Utf8(Page->ResultText().ToString()), "Last created: Tesku Asset\nasset-named");
	EXPECT_EQ(Page->ResultVisibility(), EVisibility::Visible);
}

TEST_F(FCreatePageTest, TilesAreRebuiltOnlyForNewCandidatesAndTypingRebuildsNothing)
{
	Record();
	UseCandidates("an oak barrel", {"an oak barrel", "an oak barrel"}, 0);
	Open();
	// Fatal on purpose: the next line reads the first child, which must exist.
	ASSERT_EQ(Page->CandidatesBox->GetChildren()->Num(), 2);
	// Kept to compare identity later. Holding the reference also keeps the old tile alive, so a
	// rebuilt one cannot land on the same address and look unchanged.
	const TSharedRef<SWidget> First = Page->CandidatesBox->GetChildren()->GetChildAt(0);

	int32 Broadcasts = 0;
	// Counts the service's change events from outside the page, so typing can be told apart from a
	// real change.
	const FDelegateHandle Counting = FTeskuGenerateService::Get().OnChanged.AddLambda([&Broadcasts]() { ++Broadcasts; });
	ASSERT_TRUE(FSlateTesting::TypeText(Find(TEXT("Create.Prompt")).ToSharedRef(), TEXT(" with iron hoops")));
	EXPECT_EQ(Broadcasts, 0) << "typing stores the prompt without a change event";
	// Checks only that the text changed, not where the typed words were inserted.
	EXPECT_NE(Utf8(Page->GetPromptText()), "an oak barrel");
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().Prompt), Utf8(Page->GetPromptText().TrimStartAndEnd()));
	// The lambda refers to a local variable, so it must be gone before the test ends; the
	// broadcast below is not meant to be counted either.
	FTeskuGenerateService::Get().OnChanged.Remove(Counting);

	FTeskuGenerateService::Get().OnChanged.Broadcast();
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_EQ(Page->CandidatesBox->GetChildren()->GetChildAt(0), First) << "unchanged candidates keep their tiles";
	EXPECT_TRUE(Sent.empty());
}

TEST_F(FCreatePageTest, TheBuildersMakeOnePrimaryButtonIconOnlyButtonsAndTaggedEntries)
{
	Record();
	Open();
	const FSlateColor Accent(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent")));
	const FButtonStyle& Primary = FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("PrimaryButton"));
	struct FCase
	{
		const TCHAR* Id;
		bool bPrimary;
		bool bLabel;
	};
	// Only the Create button uses the primary style. Refresh and New project show an icon without
	// text, and all six have an icon.
	const FCase Cases[] = {
		{TEXT("Create.Create3dAsset"), true, true},
		{TEXT("Create.AddToQueue"), false, true},
		{TEXT("Create.GenerateImage"), false, true},
		{TEXT("Create.RefreshProjects"), false, false},
		{TEXT("Create.NewProject"), false, false},
		{TEXT("Create.Cancel"), false, true},
	};
	for (const FCase& Case : Cases)
	{
		// The cast is not checked at run time, so an id added to the table must belong to an
		// SButton.
		const TSharedRef<SButton> Button = StaticCastSharedRef<SButton>(Find(Case.Id).ToSharedRef());
		EXPECT_EQ(Button->GetButtonStyle().Normal == Primary.Normal, Case.bPrimary) << Utf8(Case.Id);
		const TSharedPtr<SWidget> Icon = FSlateTesting::FindFirstByType(Button, TEXT("SImage"));
		ASSERT_TRUE(Icon.IsValid()) << Utf8(Case.Id);
		// The accent colour goes with the primary style: the other buttons must not tint their
		// icon with it.
		EXPECT_EQ(StaticCastSharedPtr<SImage>(Icon)->GetColorAndOpacity() == Accent, Case.bPrimary) << Utf8(Case.Id);
		EXPECT_EQ(FSlateTesting::FindAllByType(Button, TEXT("STextBlock")).Num(), Case.bLabel ? 1 : 0) << Utf8(Case.Id);
	}

	STeskuCreate::FOptionPtr Option = MakeShared<STeskuCreate::FOption>(STeskuCreate::FOption{TEXT("meshy_6"), TEXT("Meshy 6")});
	const TSharedRef<SWidget> Row = Page->MakeOptionRow(Option);
	// The id is built from the value and the visible text from the label, so a reworded label does
	// not change the id.
	EXPECT_EQ(Utf8(TeskuUi::IdOf(*Row)), "Create.Option.meshy_6");
	EXPECT_EQ(Utf8(StaticCastSharedRef<STextBlock>(Row)->GetText().ToString()), "Meshy 6");
	// A null entry still yields a row, with nothing after the prefix.
	EXPECT_EQ(Utf8(TeskuUi::IdOf(*Page->MakeOptionRow(nullptr))), "Create.Option.");
}
