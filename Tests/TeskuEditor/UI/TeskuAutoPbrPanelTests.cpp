// The "Add PBR maps" page over a texture state the tests fill and commands the registry's
// interceptor answers: its tabs, rows, texts, enabling, the parameters of each press, and the
// control tables against the built panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Styling/ISlateStyle.h"
#include "Support/TeskuPanelConformance.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "TeskuError.h"
#include "TempFolder.h"
#include "Testing/PathsTesting.h"
#include "Texture/TeskuTextureState.h"
#include "UI/AutoPbr/STeskuAutoPbr.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Input/SSpinBox.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"
#include "Support/TeskuLayoutAudit.h"
#include "WidgetSnapshotFile.h"

namespace
{
	// Fixture that hosts the page in a real Slate window and replaces what lies behind it. Tests
	// fill the shared texture state, prices and balance directly, and the interceptor answers each
	// command, so a press is judged by the text it leaves in Calls. The state, the registry and
	// the account are singletons, so SetUp and TearDown reset them to keep one test's values out
	// of the next.
	class FTeskuAutoPbrPanelTest : public testing::Test, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::Run;

		void SetUp() override
		{
			UE::Testing::SetProjectDir(Project.Path());
			FSlateApplication::Create();
			FTeskuStyle::Create();
			// Shut down first, so that the Get on the next line starts from a fresh state rather
			// than what an earlier test left.
			FTeskuTextureState::Shutdown();
			FTeskuTextureState::Get().bQueueLoaded = true;
			SetBalance(-1);
			// Cleared before registering, so the registry holds just the core and texture
			// commands.
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterTexture();
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&) {
				Notes.push_back(Utf8(Text.ToString()) + (Kind == ETeskuNotifyKind::Failure ? " (failure)" : ""));
			};
			// Always returns true, so by default no real handler runs: a press is recorded and
			// then succeeds with an empty object, or fails if Refusals names the command. Tests
			// that need real handlers replace or remove this interceptor.
			FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer) {
				const std::string Command = Utf8(Name.ToString());
				Calls.push_back(Command + " " + JsonText(Params));
				if (const FString* Refusal = Refusals.Find(Name.ToString()))
				{
					OutAnswer = MakeError(FTeskuError::Service(*Refusal, TEXT("refused")));
					return true;
				}
				OutAnswer = MakeValue(MakeShared<FJsonObject>());
				return true;
			});
		}

		// The panel closes first, while the state and style it uses still exist, and jobs are
		// drained before the registry and state go. The hooks capture this fixture and must not
		// outlive it. Balance and prices end as unknown for the next test.
		void TearDown() override
		{
			Close();
			DrainJobs();
			TeskuUi::NotifyHook = nullptr;
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FTeskuCommandRegistry::Get().Reset();
			FTeskuTextureState::Shutdown();
			SetBalance(-1);
			SetPrices(false);
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
			UE::Testing::ResetProjectDir();
		}

		// A negative balance stands for one not known yet and drops the credits object, which
		// differs from a known balance of 0. The lock guards State against other threads.
		static void SetBalance(int64 Balance)
		{
			FTeskuAccountState& State = FTeskuAccountState::Get();
			FScopeLock Lock(&State.Lock);
			if (Balance < 0)
			{
				State.Credits.Reset();
				return;
			}
			State.Credits = MakeShared<FJsonObject>();
			State.Credits->SetNumberField(TEXT("total_credits"), (double)Balance);
		}

		/** The account's public prices: the Auto PBR and image runs' costs and the image extras. */
		static void SetPrices(bool bKnown)
		{
			FTeskuAccountState& State = FTeskuAccountState::Get();
			FScopeLock Lock(&State.Lock);
			// The four extras are 1, 4, 8 and 16, so a total shows which were added: 21 is 20 + 1,
			// and 48 is 20 + 4 + 8 + 16. False leaves a null, meaning prices not loaded.
			State.Pricing = bKnown ? Json(R"({"execution_costs": {"mesh_to_pbr": 30, "mesh_to_pbr_batch_item": 25, "image_to_pbr": 20},
				"image_pbr_extras": {"normal_1k": 1, "normal_2k": 4, "tiling": 8, "displacement": 16}})") : nullptr;
		}

		// Replaces the whole queue and then broadcasts, so an open panel follows at once. Tests
		// that write to State.Queue themselves skip the broadcast on purpose, to see what else
		// refreshes the rows.
		static void Queue(const std::vector<std::pair<const TCHAR*, const TCHAR*>>& Items)
		{
			FTeskuTextureState& State = FTeskuTextureState::Get();
			State.Queue.Reset();
			for (const auto& [Label, Status] : Items)
			{
				FTeskuPbrQueueItem Item;
				Item.Label = Label;
				Item.Status = Status;
				Item.Detail = FString(TEXT("detail of ")) + Label;
				State.Queue.Add(Item);
			}
			State.OnChanged.Broadcast();
		}

		TSharedRef<STeskuAutoPbr> Make()
		{
			Panel = SNew(STeskuAutoPbr);
			// Added to the application, so its frames lay the panel out and make the list's rows.
			Window = FSlateApplication::Get().AddWindow(
				SNew(SWindow).ClientSize(FVector2D(420.0, 1400.0)).ScreenPosition(FVector2D(0.0, 0.0))[Panel.ToSharedRef()]);
			Arrange();
			return Panel.ToSharedRef();
		}

		// Needed after a change before visibility, enabling or geometry is read; list rows too
		// exist as widgets only once frames have run.
		void Arrange() { FSlateTesting::PumpFrames(2); }

		/** The window gone from the application and the panel with it. */
		void Close()
		{
			if (Window.IsValid()) { FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef()); }
			Window.Reset();
			Panel.Reset();
		}

		// Finds a control even on the tab that is not showing. A missing id stops the run at the
		// check instead of failing one expectation, so use Shows when absence is a valid answer.
		TSharedRef<SWidget> Control(const TCHAR* Id) const
		{
			const TSharedPtr<SWidget> Found = TeskuUi::FindTagged(Panel.ToSharedRef(), Id);
			check(Found.IsValid());
			return Found.ToSharedRef();
		}

		// The id is compared in full, so AutoPbr.CancelMaterial cannot answer for AutoPbr.Cancel.
		// An id that is not in the panel counts as not shown.
		bool Shows(const TCHAR* Id) const
		{
			for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(Panel.ToSharedRef(), Id))
			{
				if (Tagged.Id == Id) { return Tagged.bVisible; }
			}
			return false;
		}

		// As with Shows, an id that is not found gives false, the same answer as a disabled
		// control.
		bool Enabled(const TCHAR* Id) const
		{
			for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(Panel.ToSharedRef(), Id))
			{
				if (Tagged.Id == Id) { return Tagged.bEnabled; }
			}
			return false;
		}

		/** A click, with a frame before it and one after it, as a person sees the page between clicks. */
		void Press(const TCHAR* Id)
		{
			Arrange();
			// A failed assertion returns from Press alone; the test itself carries on with its
			// next line.
			ASSERT_TRUE(FSlateTesting::Click(Control(Id))) << Utf8(Id) << ": " << Utf8(FSlateTesting::GetLastRefusal());
			Arrange();
		}

		static std::string TextOf(const TSharedRef<SWidget>& Widget) { return Utf8(StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString()); }

		/** A job under the busy key, or of the kind, that runs until cancelled. */
		static TSharedRef<FTeskuJob> Running(const TCHAR* Kind, FName Key)
		{
			// Starts a job that does nothing but wait, so the page sees a busy state for as long
			// as a test needs it. The key marks what the job occupies; NAME_None leaves it known
			// by its kind only.
			TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, nullptr, Key, TEXT("busy"), FString(),
				[](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> {
					// Cancelling ends the sleep early with an error, which is passed on as the
					// job's own result.
					TValueOrError<void, FTeskuError> Slept = Context.Sleep(600.0);
					if (Slept.HasError()) { return MakeError(Slept.StealError()); }
					return MakeValue(MakeShared<FJsonObject>());
				});
			check(Started.HasValue());
			return Started.GetValue();
		}

		FString WritePng(const TCHAR* Name, int32 Width, int32 Height) const
		{
			TArray<FColor> Pixels;
			// One flat colour, since only the image's size matters to the page.
			Pixels.Init(FColor(90, 60, 30, 255), Width * Height);
			IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			const TSharedPtr<IImageWrapper> Writer = Module.CreateImageWrapper(EImageFormat::PNG);
			// FColor lies in memory as blue, green, red, alpha, so the pixels go in as BGRA with 8
			// bits a channel, 4 bytes each.
			EXPECT_TRUE(Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, Width, Height, ERGBFormat::BGRA, 8));
			const FString Path = Project / Name;
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Writer->GetCompressed(), *Path));
			return Path;
		}

		// Temporary folder that serves as the project directory and receives the PNG files.
		FTempFolder Project;
		TSharedPtr<STeskuAutoPbr> Panel;
		TSharedPtr<SWindow> Window;
		// One entry for each command: its name, a space and its parameters as JSON.
		std::vector<std::string> Calls;
		std::vector<std::string> Notes;
		// Command name to error message; an entry makes that command fail until it is removed.
		TMap<FString, FString> Refusals;
	};
}

// The name box is looked up while its tab is still hidden, which works because both tabs are built
// from the start. Comparing the same pointer after switching back proves nothing was rebuilt.
TEST_F(FTeskuAutoPbrPanelTest, TheTabsSwitchWithoutRebuildingAndKeepWhatWasTyped)
{
	Make();
	EXPECT_EQ(Panel->GetActiveTab(), 0);
	EXPECT_TRUE(Shows(TEXT("AutoPbr.Add")));
	EXPECT_FALSE(Shows(TEXT("AutoPbr.CreateMaterial")));
	const TSharedRef<SWidget> NameBox = Control(TEXT("AutoPbr.ImageName"));

	Press(TEXT("AutoPbr.TabImage"));
	EXPECT_EQ(Panel->GetActiveTab(), 1);
	EXPECT_FALSE(Shows(TEXT("AutoPbr.Add")));
	EXPECT_TRUE(Shows(TEXT("AutoPbr.CreateMaterial")));
	ASSERT_TRUE(FSlateTesting::TypeText(NameBox, TEXT("Oak")));
	// Pressing the tab that is already chosen must not uncheck it and leave no tab active.
	Press(TEXT("AutoPbr.TabImage"));
	EXPECT_EQ(Panel->GetActiveTab(), 1) << "the chosen tab stays chosen";
	Press(TEXT("AutoPbr.TabMeshes"));
	Press(TEXT("AutoPbr.TabImage"));
	EXPECT_EQ(Control(TEXT("AutoPbr.ImageName")), NameBox) << "the same widgets";
	EXPECT_EQ(Utf8(FTeskuTextureState::Get().ImageMaterialName), "Oak");
	EXPECT_TRUE(Calls.empty()) << "switching runs nothing";
}

TEST_F(FTeskuAutoPbrPanelTest, TheButtonsAndTheEmptyQueueHintFitTheDock)
{
	// Emptied before the panel is made, so the hint is there from the first layout.
	Queue({});
	Make();
	// Every button, the main one too, stays inside the 420 px dock with its label whole.
	for (const TCHAR* Id : {TEXT("AutoPbr.Add"), TEXT("AutoPbr.Remove"), TEXT("AutoPbr.Clear"), TEXT("AutoPbr.Reset"), TEXT("AutoPbr.Generate")})
	{
		const FSlateRect Rect = TeskuLayoutAudit::RectOf(Control(Id));
		// The extra half pixel allows for rounding in the layout; a button running past the dock
		// by more than that fails.
		EXPECT_LE(Rect.Right, 420.5) << Utf8(Id) << " spans " << Rect.Left << "-" << Rect.Right;
	}
	// The empty queue's hint wraps inside the list rather than under it.
	const TSharedPtr<SWidget> Hint = TeskuLayoutAudit::FindText(Panel.ToSharedRef(), TEXT("Queue Static Mesh actors"));
	ASSERT_TRUE(Hint.IsValid());
	EXPECT_TRUE(Hint->GetVisibility().IsVisible());
	EXPECT_TRUE(TeskuLayoutAudit::IsWhole(Hint)) << "the hint is cut";
	const FSlateRect HintRect = TeskuLayoutAudit::RectOf(Hint);
	const FSlateRect ListRect = TeskuLayoutAudit::RectOf(Control(TEXT("AutoPbr.State")));
	// The hint must lie within the list on all four sides, with the same half pixel of tolerance
	// at the right and bottom.
	EXPECT_TRUE(HintRect.Left >= ListRect.Left && HintRect.Right <= ListRect.Right + 0.5 && HintRect.Top >= ListRect.Top && HintRect.Bottom <= ListRect.Bottom + 0.5)
		<< "hint " << HintRect.Left << "," << HintRect.Top << "-" << HintRect.Right << "," << HintRect.Bottom << " list " << ListRect.Left << "," << ListRect.Top
		<< "-" << ListRect.Right << "," << ListRect.Bottom;
	const TArray<FString> Faults = TeskuLayoutAudit::Faults(*Window, 420.0);
	EXPECT_TRUE(Faults.IsEmpty()) << Utf8(FString::Join(Faults, TEXT("\n")));

	// With a queue the hint goes and the summary line says what is queued.
	Queue({{TEXT("SM_Crate"), TEXT("PENDING")}, {TEXT("SM_Barrel"), TEXT("DONE")}, {TEXT("SM_Lamp"), TEXT("ERROR")}});
	// The hint's visibility and the new rows settle only with the next frames.
	Arrange();
	EXPECT_FALSE(Hint->GetVisibility().IsVisible());
	EXPECT_TRUE(TeskuLayoutAudit::Faults(*Window, 420.0).IsEmpty());
	// Also saves the filled queue as a picture, and fails if that cannot be written.
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), TEXT("add-pbr-queue")));
}

// Compares row pointers: a new pointer means the rows were rebuilt, the same pointer means they
// were left alone.
TEST_F(FTeskuAutoPbrPanelTest, RowsFollowTheQueueAndItsEventsButNotOptionEdits)
{
	Make();
	EXPECT_TRUE(Panel->GetRows().IsEmpty());
	Queue({{TEXT("Chair"), TEXT("PENDING")}, {TEXT("Table"), TEXT("PENDING")}});
	ASSERT_EQ(Panel->GetRows().Num(), 2);
	EXPECT_EQ(Panel->GetRows()[0]->Index, 0);
	EXPECT_EQ(Panel->GetRows()[1]->Index, 1);
	EXPECT_EQ(Utf8(Panel->GetRows()[1]->Label), "Table");

	const TSharedPtr<FTeskuPbrRow> Before = Panel->GetRows()[0];
	// Written without a broadcast from the state, so only the job manager's event on the next line
	// can bring DONE to the row.
	FTeskuTextureState::Get().Queue[0].Status = TEXT("DONE");
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_NE(Panel->GetRows()[0], Before) << "a job event makes the rows new";
	EXPECT_EQ(Utf8(Panel->GetRows()[0]->Status), "DONE");

	const TSharedPtr<FTeskuPbrRow> Kept = Panel->GetRows()[0];
	Press(TEXT("AutoPbr.TabImage"));
	ASSERT_TRUE(FSlateTesting::TypeText(Control(TEXT("AutoPbr.ImageName")), TEXT("x")));
	EXPECT_EQ(Panel->GetRows()[0], Kept) << "an option edit rebuilds nothing";

	// The weak pointer shows that Close really destroyed the panel. A subscription left behind
	// would be called by the two broadcasts that follow.
	const TWeakPtr<STeskuAutoPbr> Closed = Panel;
	Close();
	ASSERT_FALSE(Closed.IsValid());
	Queue({{TEXT("Lamp"), TEXT("PENDING")}});
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_FALSE(FTeskuTextureState::Get().OnChanged.IsBound()) << "a closed panel leaves no subscription";
}

TEST_F(FTeskuAutoPbrPanelTest, EachPressSendsItsCommandAndParameters)
{
	Queue({{TEXT("Chair"), TEXT("PENDING")}, {TEXT("Table"), TEXT("ERROR")}});
	Make();
	// Remove comes last and no row is selected, so it goes out with no index.
	for (const TCHAR* Id : {TEXT("AutoPbr.Add"), TEXT("AutoPbr.Clear"), TEXT("AutoPbr.Reset"), TEXT("AutoPbr.Generate"), TEXT("AutoPbr.Remove")}) { Press(Id); }
	EXPECT_EQ(Calls, (std::vector<std::string>{"pbr_add {}", "pbr_clear {}", "pbr_reset {}", "pbr_generate {}", "pbr_remove {}"}));

	Calls.clear();
	Arrange();
	// The row widgets are made by the frames of Arrange. Clicking the second one selects it, and
	// Remove then sends its zero-based index, 1.
	const TArray<TSharedRef<SWidget>> Rows = FSlateTesting::FindAllByType(Control(TEXT("AutoPbr.State")), TEXT("STableRow"));
	ASSERT_EQ(Rows.Num(), 2);
	ASSERT_TRUE(FSlateTesting::Click(Rows[1]));
	Press(TEXT("AutoPbr.Remove"));
	EXPECT_EQ(Calls, std::vector<std::string>{R"(pbr_remove {"index":1})"});

	FTeskuTextureState& State = FTeskuTextureState::Get();
	// Written straight into the state with no broadcast: the command is built from the state at
	// the moment of the press. Outer blanks are trimmed, while the one inside "oak planks" stays.
	State.ImagePath = TEXT("  /pics/oak planks.webp ");
	State.ImageMaterialName = TEXT("  Oak  ");
	State.TilingMode = TEXT("MAKE_TILEABLE");
	// With displacement off, the command says so and leaves displacement_scale out; the second
	// press below turns it on and sends 0.05.
	State.bDisplacement = false;
	Calls.clear();
	Press(TEXT("AutoPbr.TabImage"));
	Press(TEXT("AutoPbr.CreateMaterial"));
	// A name of blanks alone counts as no name, so the second command has no material_name at all.
	State.ImageMaterialName = TEXT("   ");
	State.bDisplacement = true;
	State.DisplacementScale = 0.05;
	Press(TEXT("AutoPbr.CreateMaterial"));
	EXPECT_EQ(Calls, (std::vector<std::string>{
		R"(image_material {"filepath":"/pics/oak planks.webp","material_name":"Oak","tiling_mode":"MAKE_TILEABLE","displacement":false})",
		R"(image_material {"filepath":"/pics/oak planks.webp","tiling_mode":"MAKE_TILEABLE","displacement":true,"displacement_scale":0.05})"}));
}

TEST_F(FTeskuAutoPbrPanelTest, CancelAsksEachJobNotYetAskedAndAFailureIsOneNotification)
{
	Make();
	EXPECT_FALSE(Shows(TEXT("AutoPbr.Cancel")));
	// The auto_pbr key is what makes the mesh tab busy. Add, Remove, Clear and Generate then go
	// off, while Reset stays available.
	const TSharedRef<FTeskuJob> Run = Running(TEXT("generate_pbr"), FName(TEXT("auto_pbr")));
	Arrange();
	EXPECT_TRUE(Shows(TEXT("AutoPbr.Cancel")));
	for (const TCHAR* Id : {TEXT("AutoPbr.Add"), TEXT("AutoPbr.Remove"), TEXT("AutoPbr.Clear"), TEXT("AutoPbr.Generate")}) { EXPECT_FALSE(Enabled(Id)) << Utf8(Id); }
	EXPECT_TRUE(Enabled(TEXT("AutoPbr.Reset")));

	// Without the interceptor the real cancel command runs, so the press reaches the job and sets
	// its flag rather than only being recorded.
	FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
	Press(TEXT("AutoPbr.Cancel"));
	EXPECT_TRUE(Run->bCancelRequested.load());
	Arrange();
	EXPECT_FALSE(Shows(TEXT("AutoPbr.Cancel"))) << "asked once, the button goes even while the job finishes";
	DrainJobs();

	// A refusal: one notification with its message, a warning, and the rows refreshed.
	Refusals.Add(TEXT("pbr_clear"), TEXT("The queue is already empty."));
	// Refuses just the commands listed and lets the others reach their real handlers, unlike the
	// one from SetUp, which answers them itself.
	FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>&, FTeskuCommandResult& OutAnswer) {
		if (const FString* Refusal = Refusals.Find(Name.ToString()))
		{
			OutAnswer = MakeError(FTeskuError::Service(*Refusal, TEXT("refused")));
			return true;
		}
		return false;
	});
	Queue({});
	// Added after the broadcast in Queue, so the panel still has no rows. "Late" can appear only
	// if the failed Clear refreshes them.
	FTeskuTextureState::Get().Queue.Add(FTeskuPbrQueueItem{TEXT(""), TEXT(""), TEXT("Late"), TEXT("PENDING"), TEXT(""), TEXT("")});
	Press(TEXT("AutoPbr.Clear"));
	EXPECT_EQ(Notes, std::vector<std::string>{"The queue is already empty. (failure)"});
	ASSERT_EQ(Panel->GetRows().Num(), 1) << "refreshed after the failure";
	EXPECT_EQ(Utf8(Panel->GetRows()[0]->Label), "Late");
}

TEST_F(FTeskuAutoPbrPanelTest, SummaryChipsAndTheSlowConditionNote)
{
	// Pending and failed meshes both count as to run, which makes 2. The one being processed is in
	// the total of 4, but is neither to run nor done.
	Queue({{TEXT("A"), TEXT("PENDING")}, {TEXT("B"), TEXT("ERROR")}, {TEXT("C"), TEXT("DONE")}, {TEXT("D"), TEXT("processing")}});
	Make();
	EXPECT_EQ(Utf8(Panel->SummaryText().ToString()), "4 queued, 2 to run, 1 done.");
	const ISlateStyle& Style = FTeskuStyle::Get();
	struct FChip
	{
		const TCHAR* Word;
		const TCHAR* Colour;
	};
	// Words match in any letter case, and one that is not known takes the accent colour, the same
	// as processing.
	for (const FChip& Chip : {FChip{TEXT("PENDING"), TEXT("Tesku.Colors.InkSecondary")}, FChip{TEXT("error"), TEXT("Tesku.Colors.Danger")},
			 FChip{TEXT("Done"), TEXT("Tesku.Colors.Ok")}, FChip{TEXT("PROCESSING"), TEXT("Tesku.Colors.Accent")}, FChip{TEXT("odd"), TEXT("Tesku.Colors.Accent")}})
	{
		EXPECT_EQ(STeskuAutoPbr::StatusColor(Chip.Word), Style.GetSlateColor(Chip.Colour)) << Utf8(Chip.Word);
	}
	Arrange();
	EXPECT_TRUE(FSlateTesting::FindText(Control(TEXT("AutoPbr.State")), TEXT("processing")).IsValid()) << "shown as stored";

	struct FSlow
	{
		const TCHAR* Condition;
		std::vector<std::pair<const TCHAR*, const TCHAR*>> Items;
		bool bNote;
	};
	// The note needs a condition image that is not blank and at least two meshes to run. One
	// pending mesh is too few, and two that are done do not count.
	const FSlow Cases[] = {
		{TEXT("   "), {{TEXT("A"), TEXT("PENDING")}, {TEXT("B"), TEXT("ERROR")}}, false},
		{TEXT("/c.png"), {{TEXT("A"), TEXT("PENDING")}}, false},
		{TEXT("/c.png"), {{TEXT("A"), TEXT("pending")}, {TEXT("B"), TEXT("ERROR")}}, true},
		{TEXT("/c.png"), {{TEXT("A"), TEXT("DONE")}, {TEXT("B"), TEXT("DONE")}}, false},
	};
	for (const FSlow& Case : Cases)
	{
		FTeskuTextureState::Get().ConditionImagePath = Case.Condition;
		Queue(Case.Items);
		EXPECT_EQ(Panel->ConditionSlowText().IsEmpty(), !Case.bNote) << Utf8(Case.Condition) << " " << Case.Items.size();
	}
	Queue({{TEXT("A"), TEXT("DONE")}});
	// Nothing is left to run, so there is no cost: -1 stands for that, and the text is empty
	// rather than "0 credits".
	EXPECT_EQ(Panel->MeshCost(), -1);
	EXPECT_TRUE(Panel->MeshCostText().IsEmpty());
	Queue({});
	EXPECT_EQ(Utf8(Panel->SummaryText().ToString()), "Queue Static Mesh actors or assets with a base-colour texture, then Generate PBR.");
}

TEST_F(FTeskuAutoPbrPanelTest, TheImageTabsTextsAndLimits)
{
	Make();
	FTeskuTextureState& State = FTeskuTextureState::Get();
	EXPECT_EQ(Utf8(STeskuAutoPbr::MaterialNameHint().ToString()), "Material name (optional)");
	// The default name is the file's name without its folder and extension.
	State.ImagePath = TEXT("/any/folder/oak planks.webp");
	EXPECT_EQ(Utf8(STeskuAutoPbr::MaterialNameHint().ToString()), "Material name (default: oak planks)");
	State.ImagePath = TEXT("   ");
	EXPECT_EQ(Utf8(STeskuAutoPbr::MaterialNameHint().ToString()), "Material name (optional)");
	EXPECT_FALSE(Panel->CanCreateMaterial()) << "blanks are no image";

	const FString Seventy = FString::ChrN(70, TEXT('n'));
	EXPECT_EQ(STeskuAutoPbr::CutMaterialName(Seventy).Len(), 60);
	// 59 letters and then a character stored as two UTF-16 units. A plain cut at 60 would keep
	// only the first of the two, so the name stops at 59.
	FString Astral = FString::ChrN(59, TEXT('a'));
	Astral += FString(TEXT("\xD83D\xDE00")) + TEXT("tail");
	EXPECT_EQ(STeskuAutoPbr::CutMaterialName(Astral), FString::ChrN(59, TEXT('a'))) << "a pair is never cut in half";

	// The sent size picks the normal map's price: 2048 x 1024 and 1500 x 700 are over a megapixel, 1024 x 1024 is not.
	SetPrices(true);
	EXPECT_EQ(Utf8(Panel->ImageCostText().ToString()), "About 21 credits for this image and these choices.") << "no image: the smallest size";
	// The number and the text differ here: with no image the cost is unknown, -1, while the text
	// still gives the lowest estimate, 20 + 1 = 21.
	EXPECT_EQ(Panel->ImageCost(), -1);
	const FString Large = WritePng(TEXT("large.png"), 4096, 2048);
	State.ImagePath = Large;
	EXPECT_EQ(Utf8(Panel->ImageScaledText().ToString()), "4,096 x 2,048 px: a copy scaled to 2048 px is sent.");
	// The scaled copy is 2048 x 1024, or 2,097,152 pixels, so the larger normal map applies: 20 +
	// 4 = 24.
	EXPECT_EQ(Panel->ImageCost(), 24);
	State.ImagePath = Large.ToUpper();
	EXPECT_EQ(Panel->ImageSize(), FIntPoint(4096, 2048)) << "a change of letter case reads nothing again";
	// Exactly 1,048,576 pixels, the most that still gets the smaller price: 20 + 1 = 21.
	State.ImagePath = WritePng(TEXT("square.png"), 1024, 1024);
	EXPECT_TRUE(Panel->ImageScaledText().IsEmpty());
	EXPECT_EQ(Panel->ImageCost(), 21);
	// 1,050,000 pixels, just over the limit, so it costs 24 although neither side is long enough
	// to need scaling.
	State.ImagePath = WritePng(TEXT("wide.png"), 1500, 700);
	EXPECT_TRUE(Panel->ImageScaledText().IsEmpty());
	EXPECT_EQ(Panel->ImageCost(), 24);
	State.bDisplacement = true;
	// The mixed case must still count as tiling: 20 + 4 + 8 + 16 = 48.
	State.TilingMode = TEXT("Make_Tileable");
	EXPECT_EQ(Panel->ImageCost(), 48) << "tiling and displacement add their extras";
	State.bDisplacement = false;
	SetPrices(false);
	EXPECT_EQ(Utf8(Panel->ImageCostText().ToString()),
		"Spends one image PBR run, plus making it tileable and displacement when chosen. The cost shows once prices are loaded.");

	State.TilingMode = TEXT("MAKE_TILEABLE");
	Press(TEXT("AutoPbr.TabImage"));
	EXPECT_EQ(StaticCastSharedRef<SCheckBox>(Control(TEXT("AutoPbr.TilingMake")))->IsChecked(), true);
	EXPECT_EQ(StaticCastSharedRef<SCheckBox>(Control(TEXT("AutoPbr.TilingNone")))->IsChecked(), false);
	Press(TEXT("AutoPbr.TilingNone"));
	EXPECT_EQ(Utf8(State.TilingMode), "non_tiled");
	// A mode that none of the three choices stands for leaves them all unchecked instead of
	// falling back to one.
	State.TilingMode = TEXT("woven");
	for (const TCHAR* Id : {TEXT("AutoPbr.TilingNone"), TEXT("AutoPbr.TilingAlready"), TEXT("AutoPbr.TilingMake")})
	{
		EXPECT_FALSE(StaticCastSharedRef<SCheckBox>(Control(Id))->IsChecked()) << Utf8(Id);
	}

	EXPECT_FALSE(Enabled(TEXT("AutoPbr.DisplacementDepth")));
	const TSharedRef<SSpinBox<float>> Depth = StaticCastSharedRef<SSpinBox<float>>(Control(TEXT("AutoPbr.DisplacementDepth")));
	EXPECT_FLOAT_EQ(Depth->GetValue(), 2.0f);
	Press(TEXT("AutoPbr.Displacement"));
	EXPECT_TRUE(State.bDisplacement);
	Arrange();
	EXPECT_TRUE(Enabled(TEXT("AutoPbr.DisplacementDepth")));
	// The box works in centimetres and the state keeps a hundredth of its value: 3 becomes 0.03.
	// The commits below go beyond both ends, so 5000 is held at 1000 and stored as 10.0, and -4
	// becomes 0.
	Depth->CommitValue(3.0f, ETextCommit::OnEnter);
	EXPECT_NEAR(State.DisplacementScale, 0.03, 1e-6);
	Depth->CommitValue(5000.0f, ETextCommit::OnEnter);
	EXPECT_NEAR(State.DisplacementScale, 10.0, 1e-6) << "at most 1000 cm";
	Depth->CommitValue(-4.0f, ETextCommit::OnEnter);
	EXPECT_DOUBLE_EQ(State.DisplacementScale, 0.0);
	// Back to a depth other than zero, so that unchecking can be seen to keep it.
	Depth->CommitValue(3.0f, ETextCommit::OnEnter);
	Press(TEXT("AutoPbr.Displacement"));
	EXPECT_FALSE(State.bDisplacement);
	EXPECT_NEAR(State.DisplacementScale, 0.03, 1e-6) << "unchecking keeps the depth";
}

TEST_F(FTeskuAutoPbrPanelTest, CostsAndTheRunButtonsFollowThePricesAndTheBalance)
{
	Make();
	for (const TCHAR* Id : {TEXT("AutoPbr.Add"), TEXT("AutoPbr.Remove"), TEXT("AutoPbr.Clear"), TEXT("AutoPbr.Reset"), TEXT("AutoPbr.Generate")})
	{
		EXPECT_TRUE(Enabled(Id)) << "an empty queue: " << Utf8(Id);
	}
	EXPECT_FALSE(Shows(TEXT("AutoPbr.Cancel")));
	EXPECT_FALSE(Shows(TEXT("AutoPbr.CancelMaterial")));

	SetPrices(true);
	struct FCase
	{
		int32 Pending;
		const TCHAR* Condition;
		const char* Text;
	};
	// One mesh costs 30, and three together cost 3 x 25 = 75. A condition image puts each at the
	// single price, 3 x 30 = 90, while one of blanks changes nothing. Five come to 130, which is 4
	// x 25 plus one at 30.
	const FCase Cases[] = {
		{1, TEXT(""), "About 30 credits for 1 mesh."},
		{3, TEXT(""), "About 75 credits for 3 meshes."},
		{3, TEXT("   "), "About 75 credits for 3 meshes."},
		{3, TEXT(" /c.png "), "About 90 credits for 3 meshes."},
		{5, TEXT(""), "About 130 credits for 5 meshes."},
	};
	for (const FCase& Case : Cases)
	{
		std::vector<std::pair<const TCHAR*, const TCHAR*>> Items(Case.Pending, {TEXT("Mesh"), TEXT("PENDING")});
		// A finished mesh is added to each case to show that it is not charged for.
		Items.push_back({TEXT("Done"), TEXT("DONE")});
		FTeskuTextureState::Get().ConditionImagePath = Case.Condition;
		Queue(Items);
		EXPECT_EQ(Utf8(Panel->MeshCostText().ToString()), Case.Text) << Case.Pending << " '" << Utf8(Case.Condition) << "'";
	}

	// Generate: a known balance below a known cost stops it; an unknown balance or cost does not.
	FTeskuTextureState::Get().ConditionImagePath.Empty();
	Queue({{TEXT("Chair"), TEXT("PENDING")}});
	// One credit short of the 30 that a single mesh costs.
	SetBalance(29);
	Arrange();
	EXPECT_FALSE(Enabled(TEXT("AutoPbr.Generate")));
	EXPECT_TRUE(Shows(TEXT("AutoPbr.Balance.TopUp")));
	SetBalance(-1);
	Arrange();
	EXPECT_TRUE(Enabled(TEXT("AutoPbr.Generate")));
	SetBalance(29);
	SetPrices(false);
	Arrange();
	EXPECT_TRUE(Enabled(TEXT("AutoPbr.Generate")));

	// Create material, and the hint under it, the same way.
	Press(TEXT("AutoPbr.TabImage"));
	// A small image, so the cost is 20 + 1 = 21: a balance of 20 stops the button, and 21, exactly
	// enough, allows it.
	FTeskuTextureState::Get().ImagePath = WritePng(TEXT("swatch.png"), 64, 64);
	SetPrices(true);
	SetBalance(20);
	Arrange();
	EXPECT_FALSE(Enabled(TEXT("AutoPbr.CreateMaterial")));
	EXPECT_EQ(Utf8(Panel->ImageTargetHint().ToString()), "Choose an image (.png, .jpg, .webp).");
	SetBalance(21);
	Arrange();
	EXPECT_TRUE(Enabled(TEXT("AutoPbr.CreateMaterial")));
	EXPECT_EQ(Utf8(Panel->ImageTargetHint().ToString()), "No actor is selected, so the material is made but not put on anything.");
	SetBalance(20);
	SetPrices(false);
	Arrange();
	EXPECT_TRUE(Enabled(TEXT("AutoPbr.CreateMaterial"))) << "an unknown cost";
}

// Checks the tables in both directions: each id listed must be in the panel exactly once, and the
// conformance check then compares the built panel with the tables.
TEST_F(FTeskuAutoPbrPanelTest, TheControlTablesMatchTheBuiltPanel)
{
	EXPECT_EQ(STeskuAutoPbr::UiActions().Num(), 9);
	EXPECT_EQ(STeskuAutoPbr::UiInputs().Num(), 14);
	Make();
	Press(TEXT("AutoPbr.TabImage"));
	// Both kinds of run are under way, so the state in which each tab offers its cancel button is
	// part of what is checked. The image job has no key and is recognised by its kind.
	Running(TEXT("generate_pbr"), FName(TEXT("auto_pbr")));
	Running(TEXT("image_material"), NAME_None);
	Arrange();
	TArray<FString> Ids;
	STeskuAutoPbr::UiActions().GetKeys(Ids);
	Ids.Append(STeskuAutoPbr::UiInputs());
	for (const FString& Id : Ids)
	{
		int32 Count = 0;
		// An empty id collects the tags without a filter. Counting exact matches catches both a
		// control that is missing and one tagged twice.
		for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(Panel.ToSharedRef(), FString())) { Count += Tagged.Id == Id ? 1 : 0; }
		EXPECT_EQ(Count, 1) << Utf8(Id);
	}
	const FTeskuPanelTables Tables{TEXT("STeskuAutoPbr"), STeskuAutoPbr::UiActions(), STeskuAutoPbr::UiInputs()};
	// Each finding is reported as its own failure, so one run lists them together.
	for (const FString& Finding : FTeskuPanelConformance::Check(Panel.ToSharedRef(), Tables)) { ADD_FAILURE() << Utf8(Finding); }
}
