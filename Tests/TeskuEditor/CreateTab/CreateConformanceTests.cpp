// The Create page against the kit's control rules (every control named, the tables' ids in the
// tree, each press running its table's command first), the main panel's width budget, and an
// HTML snapshot of the page for people to look at.
#include "CreateTab/CreateTabTest.h"

#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "HAL/PlatformMisc.h"
#include "Jobs/TeskuJobContext.h"
#include "Support/TeskuPanelConformance.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Text/STextBlock.h"
#include "WidgetSnapshotFile.h"
#include "Support/TeskuLayoutAudit.h"

namespace
{
	class FCreateConformanceTest : public FCreateTabTest
	{
	public:
		/** A page with both sections open, four candidates, the second held, and a finished Create. */
		void OpenFull()
		{
			SaveToDefault(true);
			UseCandidates("an oak barrel with iron hoops", {"an oak barrel with iron hoops", "an oak barrel with iron hoops", "a brass lamp", ""}, 1);
			FTeskuGenerateService::Get().SetModelOptions(TEXT("meshy_6"), 0, FString());
			StopRecording();
			const TSharedPtr<FJsonObject> Result = Json(R"({"pbr_asset_id":"asset-made","asset_path":"/Game/Tesku/SM_Oak_Barrel.SM_Oak_Barrel"})");
			ASSERT_TRUE(FTeskuJobManager::Get().Start(TEXT("create_3d_asset"), MakeShared<FJsonObject>(), NAME_None, FString(), FString(),
				[Result](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> { return MakeValue(Result); }).HasValue());
			DrainJobs();
			Record();
			Open();
		}

		/** Chooses the first entry of the combo that is not selected now. */
		static bool ChooseOther(const TSharedRef<SWidget>& Control)
		{
			const TSharedRef<STeskuCreate::FOptionCombo> Combo = StaticCastSharedRef<STeskuCreate::FOptionCombo>(Control);
			const TSharedPtr<SWidget> Opened = FSlateControlTesting::OpenComboButton(Combo);
			const TSharedPtr<SListView<STeskuCreate::FOptionPtr>> List = Combo->GetOptionsList();
			if (!Opened.IsValid() || !List.IsValid()) { return false; }
			for (const STeskuCreate::FOptionPtr& Item : *List->GetItemsSource())
			{
				if (Item != Combo->GetSelectedItem())
				{
					Combo->SetIsOpen(false);
					return FSlateControlTesting::ChooseComboItem(Combo, Item);
				}
			}
			return false;
		}
	};
}

TEST_F(FCreateConformanceTest, ThePageKeepsTheKitsControlRules)
{
	OpenFull();
	const FTeskuPanelTables Tables{TEXT("STeskuCreate"), STeskuCreate::UiActions(), STeskuCreate::UiInputs()};
	TArray<FString> Actions;
	Tables.Actions.GenerateKeyArray(Actions);
	EXPECT_EQ(Actions.Num(), 18);
	EXPECT_EQ(Utf8(Actions[0]), "Create.RefreshProjects");
	EXPECT_EQ(Utf8(Actions[17]), "Create.RetryThumbnail");
	EXPECT_EQ(Tables.Inputs.Num(), 17);
	EXPECT_EQ(Utf8(Tables.Inputs[0]), "Create.NewProject");
	EXPECT_EQ(Utf8(Tables.Inputs[16]), "Create.MintSection");

	const TMap<FString, TFunction<bool(const TSharedRef<SWidget>&)>> Presses = {
		{TEXT("Create.SaveTo"), &FCreateConformanceTest::ChooseOther},
		{TEXT("Create.Model"), &FCreateConformanceTest::ChooseOther},
		{TEXT("Create.Polygons"), &FCreateConformanceTest::ChooseOther},
		{TEXT("Create.Texture"), &FCreateConformanceTest::ChooseOther},
	};
	const TArray<FString> Findings = FTeskuPanelConformance::Check(Page.ToSharedRef(), Tables, Presses);
	for (const FString& Finding : Findings) { ADD_FAILURE() << Utf8(Finding); }
	EXPECT_TRUE(FTeskuPanelConformance::CheckUnique(FTeskuPanelConformance::TabPanels()).IsEmpty());
}

TEST_F(FCreateConformanceTest, ThePageFitsTheMainPanelsWidthWithEveryTextWrapped)
{
	SetBalance(99999999);
	SetPrices(250.0, 1200.0, 300.0);
	OpenFull();
	FSlateTesting::ForEachWidget(Window.ToSharedRef(), [](const TSharedRef<SWidget>& Widget)
	{
		if (Widget->GetTypeAsString() == TEXT("STextBlock")) { StaticCastSharedRef<STextBlock>(Widget)->SetWrapTextAt(120.0f); }
	});
	Layout();
	EXPECT_LE(Page->GetDesiredSize().X + 20.0, 420.0);
}

TEST_F(FCreateConformanceTest, ASnapshotOfThePageIsWritten)
{
	SetBalance(12500);
	SetPrices(2.0, 40.0, 10.0);
	OpenFull();
	ASSERT_TRUE(FWidgetSnapshot::SaveHtml(Window.ToSharedRef(), Project.Path() + TEXT("/create-tab.html")));
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), TEXT("create-full")));
	const FString Html = FWidgetSnapshot::ToHtml(Window.ToSharedRef());
	EXPECT_TRUE(Html.Contains(TEXT("Click the image to use.")));
	EXPECT_TRUE(Html.Contains(TEXT("Make image, then 3D")) || Html.Contains(TEXT("Create 3D asset")));
}

TEST_F(FCreateConformanceTest, TheChosenImageBlockFitsTheDockAndTheSliderKeepsItsWidth)
{
	Open();
	EXPECT_TRUE(TeskuLayoutAudit::Faults(*Window, 420.0).IsEmpty()) << Utf8(FString::Join(TeskuLayoutAudit::Faults(*Window, 420.0), TEXT("\n")));
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), TEXT("create-empty")));

	OpenFull();
	ASSERT_TRUE(IsShown(TEXT("Create.PreviewSize")));
	// Beside a 200 px preview there is no room at 420: the buttons go under it, whole, inside the page.
	for (const TCHAR* Id : {TEXT("Create.Image.MoreLike"), TEXT("Create.Image.AsReference")})
	{
		const FSlateRect Rect = TeskuLayoutAudit::RectOf(Find(Id));
		EXPECT_LE(Rect.Right, 410.5) << Utf8(Id) << " spans " << Rect.Left << "-" << Rect.Right;
	}
	const TArray<FString> Faults = TeskuLayoutAudit::Faults(*Window, 420.0);
	EXPECT_TRUE(Faults.IsEmpty()) << Utf8(FString::Join(Faults, TEXT("\n")));
	EXPECT_NEAR(TeskuLayoutAudit::RectOf(Find(TEXT("Create.PreviewSize"))).GetSize().X, 140.0, 0.5);

	// In a wide window the slider keeps its 140 and the facts stand beside the picture.
	Open(1200.0f);
	EXPECT_NEAR(TeskuLayoutAudit::RectOf(Find(TEXT("Create.PreviewSize"))).GetSize().X, 140.0, 0.5);
	EXPECT_GT(TeskuLayoutAudit::RectOf(Find(TEXT("Create.Image.AsReference"))).Left, 200.0);
}
