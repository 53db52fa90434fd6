// The sim information view over sim_info answers the tests write: which texts, chips, rows and
// buttons it shows, the parameters its two buttons send, what refreshes it, and the status line
// that follows the job a press started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobManager.h"
#include "Selection.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "TeskuError.h"
#include "UI/Windows/STeskuSimInfo.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UObject/Package.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"
#include "WidgetSnapshotFile.h"

namespace
{
	// Each test puts JSON in Answer, builds the view with Make() and reads back its texts and
	// tagged buttons. The interceptor stands between view and commands: it answers sim_info from
	// Answer, and answers the two press commands with a real job or, when PressError is set, with
	// an error. That job waits for bRelease, so a test can look at the view while it runs and then
	// end it through Release(). bRelease stays true afterwards and must be set back to false
	// before a press whose running state matters.
	class FTeskuSimInfoViewTest : public testing::Test, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::Run;

		void SetUp() override
		{
			FSlateApplication::Create();
			FTeskuStyle::Create();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterSimInfo();
			FTeskuEditorCommands::RegisterLibrary();
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&) {
				// Only failures are marked, so an expected entry shows whether the notice was
				// posted as one.
				Notes.push_back(Utf8(Text.ToString()) + (Kind == ETeskuNotifyKind::Failure ? " (failure)" : ""));
			};
			FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer) {
				const std::string Command = Utf8(Name.ToString());
				if (Command != "sim_info" && Command != "fetch_sim_info" && Command != "import_assets") { return false; }
				// Calls records the command name, a space and the parameters as JSON, in the order
				// the commands ran.
				Calls.push_back(Command + " " + JsonText(Params));
				if (Command == "sim_info")
				{
					// Answer is parsed on each call, so a test can change it and have the existing
					// view pick it up at its next refresh.
					OutAnswer = MakeValue(Json(Answer));
					return true;
				}
				// Refuses the press before a job is started, so Job keeps its earlier value.
				if (!PressError.IsEmpty())
				{
					OutAnswer = MakeError(FTeskuError::Service(PressError, TEXT("nothing_to_fetch")));
					return true;
				}
				// Kept so that Release() can wait for this very job.
				Job = PressJob();
				const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
				Reply->SetStringField(TEXT("job_id"), Job->Id);
				OutAnswer = MakeValue(Reply);
				return true;
			});
		}

		void TearDown() override
		{
			// Window and view go first because the view listens to job events and would otherwise
			// refresh while the jobs drain. The style and the Slate application are shut down
			// last, after the widgets that use them.
			Window.Reset();
			View.Reset();
			DrainJobs();
			TeskuUi::NotifyHook = nullptr;
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FTeskuCommandRegistry::Get().Reset();
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
		}

		/** A press's job: it runs until released, then ends as JobEnd says. */
		TSharedRef<FTeskuJob> PressJob()
		{
			TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("sim_info_fetch"), nullptr, NAME_None,
				FString(), TEXT("Fetching..."), [this](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> {
					// Cancelling also ends the wait, so a job that was never released can still be
					// stopped.
					while (!bRelease.load() && !Context.IsCancelled()) { FPlatformProcess::Sleep(0.001f); }
					if (bFail.load()) { return MakeError(FTeskuError::Service(TEXT("The minted package has no sim-ready data."), TEXT("no_data"))); }
					return MakeValue(MakeShared<FJsonObject>());
				});
			// GetValue() needs a started job, so a refused start stops the run here.
			check(Started.HasValue());
			return Started.GetValue();
		}

		void Release(bool bFailed)
		{
			// Set before bRelease: the worker reads bFail as soon as it sees the release, and in
			// the other order it could end with the previous outcome.
			bFail = bFailed;
			bRelease = true;
			// Without a press there is no job to wait for, and only the pass below runs.
			if (Job.IsValid())
			{
				// The predicate holds its own reference, so the job stays alive while the game
				// thread is pumped. The wait gives up after 30 seconds and fails the test.
				const TSharedPtr<FTeskuJob> Pressed = Job;
				EXPECT_TRUE(UE::Testing::PumpUntil([Pressed]() { return Pressed->bFinalized.load(); }, 30.0));
			}
			// The end's change event is posted to the game thread; one more pass delivers it.
			UE::Testing::PumpOnce();
		}

		TSharedRef<STeskuSimInfo> Make(const STeskuSimInfo::FArguments& Args = STeskuSimInfo::FArguments())
		{
			// View and Window are both replaced, which lets go of the previous view. Tests that
			// call Make() twice and then count refreshes depend on the old view no longer
			// listening.
			View = SArgumentNew(Args, STeskuSimInfo);
			Window = SNew(SWindow).ClientSize(FVector2D(500.0, 700.0)).ScreenPosition(FVector2D(0.0, 0.0))[View.ToSharedRef()];
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			return View.ToSharedRef();
		}

		// The tests call this between a refresh and the next click, so that what the refresh built
		// has been laid out.
		void Arrange() { FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef()); }

		/** Every text of the view in order, rows as "label: value". */
		std::vector<std::string> Texts() const
		{
			// A row adds two entries, its label and then its value, which is what Row() builds on.
			std::vector<std::string> Out;
			for (const TSharedRef<SWidget>& Widget : FSlateTesting::FindAllByType(View.ToSharedRef(), TEXT("STextBlock")))
			{
				Out.push_back(Utf8(StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString()));
			}
			return Out;
		}

		bool Has(const std::string& Text) const
		{
			for (const std::string& Each : Texts()) { if (Each == Text) { return true; } }
			return false;
		}

		/** The value beside a row's label; "<none>" when the row is left out. */
		std::string Row(const char* Label) const
		{
			const std::vector<std::string> All = Texts();
			// Returns the text right after the first one equal to Label. Index + 1 < size() keeps
			// the last text from being read as a label and also holds for an empty list, where
			// size() - 1 would wrap around.
			for (size_t Index = 0; Index + 1 < All.size(); ++Index) { if (All[Index] == Label) { return All[Index + 1]; } }
			return "<none>";
		}

		// Null when no widget of the view carries the id, as when only a message is shown.
		TSharedPtr<SWidget> Button(const TCHAR* Id) const { return TeskuUi::FindTagged(View.ToSharedRef(), Id); }

		std::string Status() const
		{
			// The status line comes after the buttons, so it is the last text when there is one.
			// Without it the last text is the label of the second button, and Status() returns
			// "Re-import".
			const std::vector<std::string> All = Texts();
			return All.empty() ? std::string() : All.back();
		}

		// Until a test sets something else, nothing is selected.
		std::string Answer = R"({"objects": []})";
		FString PressError;
		std::vector<std::string> Calls;
		std::vector<std::string> Notes;
		TSharedPtr<FTeskuJob> Job;
		// Both flags are atomic because the job's worker reads them while the test's thread writes
		// them.
		std::atomic<bool> bRelease{false};
		std::atomic<bool> bFail{false};
		TSharedPtr<STeskuSimInfo> View;
		TSharedPtr<SWindow> Window;
	};

	// An object with an asset id, not minted, and with neither info nor applied data: both buttons
	// are enabled and the rows fall back to their texts for missing data. Its target has both
	// paths, which shows that the actor is preferred.
	const char* const Crate = R"({"objects": [{"tesku": true, "minted": false, "pbr_asset_id": "ui-sim-asset", "name": "Crate",
		"target": {"actor_path": "/Game/UiTest.UiTest:PersistentLevel.Crate", "asset_path": "/Game/Tesku/Crate.Crate"}}]})";

	/** A Tesku object whose info holds the given JSON members. */
	std::string WithInfo(const std::string& Info, const std::string& Extra = "")
	{
		// Extra is pasted directly after the name, so it has to begin with a comma. Info goes
		// inside braces already written here and must come without its own. The object is always
		// minted.
		return R"({"objects": [{"tesku": true, "minted": true, "pbr_asset_id": "a1", "name": "Object")" + Extra + R"(, "info": {)" + Info + "}}]}";
	}
}

TEST_F(FTeskuSimInfoViewTest, TheCrateShowsItsTitleChipsRowsAndButtonsAndSendsTheirParameters)
{
	Answer = Crate;
	Make();
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), TEXT("sim-info")));
	EXPECT_EQ(Texts(), (std::vector<std::string>{"Crate", "Visual only", "Not minted", "Sim info", "None kept yet. Fetch it from the minted USD.",
						   "Collision", "No collision", "Fetch sim info", "Re-import"}));
	ASSERT_TRUE(Button(TEXT("SimInfo.Fetch")).IsValid());
	EXPECT_TRUE(Button(TEXT("SimInfo.Fetch"))->IsEnabled());
	EXPECT_TRUE(Button(TEXT("SimInfo.Reimport"))->IsEnabled());
	EXPECT_TRUE(TeskuUi::FindTagged(View.ToSharedRef(), TEXT("SimInfo.Show")).IsValid());

	// Building the view already ran sim_info, so the list is emptied to make the press the first
	// entry.
	Calls.clear();
	ASSERT_TRUE(FSlateTesting::Click(Button(TEXT("SimInfo.Fetch")).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	// At least two, not exactly two: events of the started job can add further sim_info calls.
	ASSERT_GE(Calls.size(), 2u);
	EXPECT_EQ(Calls[0], R"(fetch_sim_info {"actor":"/Game/UiTest.UiTest:PersistentLevel.Crate"})");
	EXPECT_EQ(Calls[1], R"(sim_info {})") << "a press refreshes";
	Release(false);

	// bRelease is still true from the release above, so the re-import job below ends without
	// waiting.
	Arrange();
	Calls.clear();
	ASSERT_TRUE(FSlateTesting::Click(Button(TEXT("SimInfo.Reimport")).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	ASSERT_GE(Calls.size(), 1u);
	EXPECT_EQ(Calls[0], R"(import_assets {"asset_ids":["ui-sim-asset"],"reimport":true,"spawn":false})");

	// Without an actor the asset's path goes instead; without a target an empty one.
	Release(false);
	// The release before this left the flag set; the next job has to wait again.
	bRelease = false;
	// Minted is absent here and the fetch button can still be pressed, so a missing flag counts as
	// not minted.
	Answer = R"({"objects": [{"tesku": true, "pbr_asset_id": "x", "target": {"asset_path": "/Game/Tesku/Crate.Crate"}}]})";
	// Changing Answer does not reach the view by itself; a job event makes it ask again.
	FTeskuJobManager::Get().OnChanged.Broadcast();
	Arrange();
	Calls.clear();
	ASSERT_TRUE(FSlateTesting::Click(Button(TEXT("SimInfo.Fetch")).ToSharedRef()));
	EXPECT_EQ(Calls[0], R"(fetch_sim_info {"asset_path":"/Game/Tesku/Crate.Crate"})");
	Release(false);
}

TEST_F(FTeskuSimInfoViewTest, WhatIsSelectedChoosesTheTextOrTheFirstTeskuObject)
{
	struct FCase
	{
		const char* Answer;
		std::vector<std::string> Texts;
	};
	// A missing tesku field counts like false, as for Light. In the last case Cube is passed over,
	// First is shown, and Second is ignored although it is a Tesku object too.
	const FCase Cases[] = {
		{R"({"objects": []})", {"Select an imported Tesku actor or Static Mesh to see its sim-ready information."}},
		{R"({"objects": [{"tesku": false, "name": "Cube"}, {"name": "Light"}]})",
			{"The selection is not a Tesku asset. Select an imported Tesku actor or Static Mesh."}},
		{R"({"objects": [{"name": "Cube"}, {"tesku": true, "name": "First", "pbr_asset_id": "f"}, {"tesku": true, "name": "Second"}]})",
			{"First", "Visual only", "Not minted", "Sim info", "None kept yet. Fetch it from the minted USD.", "Collision", "No collision",
				"Fetch sim info", "Re-import"}},
	};
	for (const FCase& Case : Cases)
	{
		Answer = Case.Answer;
		Make();
		EXPECT_EQ(Texts(), Case.Texts) << Case.Answer;
		// A single text is a message in place of an object, and then the buttons are absent rather
		// than disabled.
		EXPECT_EQ(Button(TEXT("SimInfo.Fetch")).IsValid(), Case.Texts.size() > 1) << Case.Answer;
	}

	// A failed sim_info reads as nothing selected.
	FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
	// With the interceptor and the registered commands both gone, sim_info itself fails.
	FTeskuCommandRegistry::Get().Reset();
	Make();
	EXPECT_EQ(Texts(), std::vector<std::string>{"Select an imported Tesku actor or Static Mesh to see its sim-ready information."});
}

TEST_F(FTeskuSimInfoViewTest, ValuesAreFormattedAndEmptyRowsLeftOut)
{
	struct FCase
	{
		std::string Info;
		const char* Label;
		const char* Value;
	};
	// Masses below 1 kg are shown in grams, so 0.25 becomes 250 g and 0.0123 becomes 12.3 g; zero
	// and negative ones leave the row out. A size whose sides are all below 1 m is given in
	// centimetres: 0.5, 0.3 and 0.2 read 50 x 30 x 20. One longer side keeps all three in metres,
	// as with 1.2 x 0.5 x 0.8.
	const FCase Cases[] = {
		{R"("physics": {"estimated_mass_kg": 0.25})", "Mass", "250 g"},
		{R"("physics": {"estimated_mass_kg": 12.5})", "Mass", "12.5 kg"},
		// Past the three significant digits the number keeps its whole digits, grouped, never an exponent.
		{R"("physics": {"estimated_mass_kg": 1234.5})", "Mass", "1,235 kg"},
		{R"("physics": {"estimated_mass_kg": 0.0123})", "Mass", "12.3 g"},
		{R"("physics": {"density_kg_per_m3": 7850})", "Density", "7,850 kg/m3"},
		{R"("dimensions": {"mesh_m": {"x": 1234.5, "y": 0.25, "z": 2}})", "Size", "1,235 x 0.25 x 2 m"},
		{R"("physics": {"estimated_mass_kg": 0})", "Mass", "<none>"},
		{R"("physics": {"estimated_mass_kg": -3})", "Mass", "<none>"},
		{R"("dimensions": {"mesh_m": {"x": 0.5, "y": 0.3, "z": 0.2}})", "Size", "50 x 30 x 20 cm"},
		{R"("dimensions": {"mesh_m": {"x": 1.2, "y": 0.5, "z": 0.8}})", "Size", "1.2 x 0.5 x 0.8 m"},
		{R"("dimensions": {"mesh_m": {"x": 0, "y": 0, "z": 0}})", "Size", "<none>"},
		{R"("physics": {"density_kg_per_m3": 640.4})", "Density", "640 kg/m3"},
		{R"("physics": {"material": {"static_friction": 0, "dynamic_friction": 0.3}})", "Friction", "0.00 static, 0.30 dynamic"},
		{R"("physics": {"material": {"static_friction": 0, "dynamic_friction": 0}})", "Friction", "<none>"},
		{R"("taxonomy": {"category": {"value": "", "token": "kitchen_ware"}})", "Category", "kitchen ware"},
		{R"("taxonomy": {"category": {"value": "Furniture"}, "subcategory": {"value": "Chair"}})", "Category", "Furniture > Chair"},
		{R"("taxonomy": {"subcategory": {"token": "side_table"}})", "Category", "side table"},
		{R"("materials": [{"substrate": {"value": "Oak"}}, {"material_class": {"token": "bare_metal"}}, {}, {"substrate": {"value": "Oak"}}])",
			"Materials", "Oak, bare metal, Oak"},
		{R"("description": {"short": "A wooden crate."})", "Description", "A wooden crate."},
		{R"("review": {"needs_review": true})", "Review", "Tesku flags this description for review."},
		{R"("review": {"needs_review": false})", "Review", "<none>"},
	};
	for (const FCase& Case : Cases)
	{
		Answer = WithInfo(Case.Info);
		Make();
		// For texts, a value goes before a token, and an empty value falls back to the token with
		// its underscores as spaces: kitchen_ware reads "kitchen ware". In the materials an empty
		// entry is skipped, but a repeated one stays, so Oak is listed twice. A friction of 0 is
		// shown beside one that is not 0; the row goes only when both are 0.
		EXPECT_EQ(Row(Case.Label), Case.Value) << Case.Info;
	}

	struct FLevel
	{
		const char* Level;
		const char* Chip;
	};
	// Letter case does not matter in the level, so SIM_READY is recognised, and an empty level
	// falls back to "Visual only".
	for (const FLevel& Level : {FLevel{"SIM_READY", "Sim ready"}, FLevel{"colliders_only", "Colliders only"}, FLevel{"", "Visual only"}})
	{
		Answer = WithInfo(std::string(R"("identity": {"sim_ready": ")") + Level.Level + R"("})");
		Make();
		EXPECT_TRUE(Has(Level.Chip)) << Level.Level;
		EXPECT_TRUE(Has("Minted")) << Level.Level;
	}

	Answer = R"({"objects": [{"tesku": true, "name": "Plain", "applied": {"surface_type": {"type": "Wood"}, "physical_material":
		"/Game/Tesku/Physics/PM_Oak.PM_Oak", "collision_elements": {"total": 3, "trace": "complex_as_simple"}}}]})";
	Make();
	EXPECT_EQ(Row("Surface type"), "Wood");
	// Only the object's name is shown, the part of the path after the dot.
	EXPECT_EQ(Row("Physical material"), "PM_Oak");
	EXPECT_EQ(Row("Collision"), "3 element(s), complex as simple");

	// Without a trace the count stands alone; without data, or with nothing in it, the row says there is no collision.
	const std::pair<const char*, const char*> Collisions[] = {{R"({"total": 2000})", "2,000 element(s)"}, {R"({"total": 0, "trace": ""})", "No collision"},
		{R"({"total": 0, "trace": "simple_only"})", "0 element(s), simple only"}};
	for (const auto& [Data, Shown] : Collisions)
	{
		// A total of 0 removes the count only when the trace is empty as well: with simple_only
		// the row still reads "0 element(s), simple only".
		Answer = std::string(R"({"objects": [{"tesku": true, "name": "Plain", "applied": {"collision_elements": )") + Data + "}}]}";
		Make();
		EXPECT_EQ(Row("Collision"), Shown) << Data;
	}
}

TEST_F(FTeskuSimInfoViewTest, FieldsOfTheWrongTypeReadAsMissing)
{
	// Each value has a type the view does not expect, such as a number for the name, a string for
	// minted and a string for the total. None of them may be converted: "true" does not make the
	// object minted, and "4" does not count as four elements.
	Answer = R"({"objects": [{"tesku": true, "name": 7, "minted": "true", "pbr_asset_id": 12, "info": {"name": ["x"],
		"materials": "Oak", "physics": {"estimated_mass_kg": "12"}, "dimensions": {"mesh_m": [1, 2, 3]}, "identity": {"sim_ready": 1},
		"taxonomy": {"category": "Furniture"}}, "applied": {"collision_elements": {"total": "4", "trace": 5}}}]})";
	Make();
	// The title stays as an empty text. The info object exists although nothing in it is usable,
	// so the "None kept yet" text does not appear either.
	EXPECT_EQ(Texts(), (std::vector<std::string>{"", "Visual only", "Not minted", "Collision", "No collision", "Fetch sim info", "Re-import"}));
	EXPECT_FALSE(Button(TEXT("SimInfo.Fetch"))->IsEnabled()) << "a number is no asset id";
	EXPECT_FALSE(Button(TEXT("SimInfo.Reimport"))->IsEnabled());

	Answer = R"({"objects": "none"})";
	Make();
	EXPECT_EQ(Texts(), std::vector<std::string>{"Select an imported Tesku actor or Static Mesh to see its sim-ready information."});
}

TEST_F(FTeskuSimInfoViewTest, TheCompactViewKeepsTheAppliedRowsAndTheButtons)
{
	// The info has a name and a mass of 4 kg, so their absence from the texts below shows that the
	// compact view drops title, chips and info rows. Only the applied surface type and the
	// collision row remain.
	Answer = WithInfo(R"("name": "Chair", "physics": {"estimated_mass_kg": 4})", R"(, "applied": {"surface_type": {"name": "Oak"}})");
	STeskuSimInfo::FArguments Args;
	Args.bCompact(true);
	Make(Args);
	EXPECT_EQ(Texts(), (std::vector<std::string>{"Surface type", "Oak", "Collision", "No collision", "Fetch sim info", "Re-import"}));
	EXPECT_FALSE(Button(TEXT("SimInfo.Fetch"))->IsEnabled()) << "minted: nothing to fetch";
	// Being minted rules out only the fetch; an asset id is enough for the re-import.
	EXPECT_TRUE(Button(TEXT("SimInfo.Reimport"))->IsEnabled());

	Answer = Crate;
	Make(Args);
	// When no info is kept, even the compact view shows the section that says so, since that
	// explains the fetch button.
	EXPECT_EQ(Texts(), (std::vector<std::string>{"Sim info", "None kept yet. Fetch it from the minted USD.", "Collision", "No collision",
						   "Fetch sim info", "Re-import"}));
}

TEST_F(FTeskuSimInfoViewTest, SelectionAndJobChangesRefreshUnlessAnAssetIsGiven)
{
	Make();
	Calls.clear();
	USelection::SelectionChangedEvent.Broadcast(nullptr);
	// The event carries a null object and the view still asks: it learns the selection from
	// sim_info, with empty parameters, not from the event.
	EXPECT_EQ(Calls, std::vector<std::string>{"sim_info {}"});
	for (int32 Event = 0; Event < 3; ++Event) { FTeskuJobManager::Get().OnChanged.Broadcast(); }
	// One call from the selection event and three from the job events; they are not merged into
	// one refresh.
	EXPECT_EQ(Calls.size(), 4u) << "every job event runs it again";

	UStaticMesh* Mesh = NewObject<UStaticMesh>(GetTransientPackage(), TEXT("SimInfoMesh"));
	STeskuSimInfo::FArguments Args;
	Args.Asset(Mesh);
	Make(Args);
	ASSERT_FALSE(Calls.empty());
	// Calls still holds the four earlier entries, so the new view's question is looked for at the
	// end.
	EXPECT_EQ(Calls.back(), "sim_info {\"asset_path\":\"" + Utf8(Mesh->GetPathName()) + "\"}");
	Calls.clear();
	USelection::SelectionChangedEvent.Broadcast(nullptr);
	EXPECT_TRUE(Calls.empty()) << "a view of one asset ignores the selection";
	FTeskuJobManager::Get().OnChanged.Broadcast();
	// Exactly one call also shows that the first view, replaced by Make(), no longer listens.
	EXPECT_EQ(Calls.size(), 1u);

	// The window holds the view as its content, so both references have to go before the view is
	// destroyed.
	View.Reset();
	Window.Reset();
	Calls.clear();
	USelection::SelectionChangedEvent.Broadcast(nullptr);
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_TRUE(Calls.empty()) << "a destroyed view hears nothing";
}

TEST_F(FTeskuSimInfoViewTest, TheStatusLineFollowsThePressedJobToItsEnd)
{
	Answer = Crate;
	Make();
	ASSERT_TRUE(FSlateTesting::Click(Button(TEXT("SimInfo.Fetch")).ToSharedRef()));
	// bRelease is still false, so the job is certain to be running when the line is read.
	EXPECT_EQ(Status(), "Reading sim-ready information...");
	// Both events refresh the view, and neither may wipe the line.
	USelection::SelectionChangedEvent.Broadcast(nullptr);
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_EQ(Status(), "Reading sim-ready information...") << "kept while the job runs";
	Release(false);
	EXPECT_EQ(Status(), "Re-import") << "a job that succeeded clears the line";

	// Without this the next job could end before "Re-importing..." is read.
	bRelease = false;
	Arrange();
	ASSERT_TRUE(FSlateTesting::Click(Button(TEXT("SimInfo.Reimport")).ToSharedRef()));
	EXPECT_EQ(Status(), "Re-importing...");
	Release(true);
	EXPECT_EQ(Status(), "The minted package has no sim-ready data.") << "a failure never stays shown as in progress";
	// One more refresh after the end must keep the failure text.
	FTeskuJobManager::Get().OnChanged.Broadcast();
	EXPECT_EQ(Status(), "The minted package has no sim-ready data.");
	// A job that fails after it started is told in the status line only. A press refused at once,
	// as below, appears there and as a notification.
	EXPECT_TRUE(Notes.empty());

	bRelease = false;
	// The interceptor now answers with this error before it starts a job, so nothing has to be
	// released afterwards.
	PressError = TEXT("Nothing to fetch for this asset.");
	Arrange();
	ASSERT_TRUE(FSlateTesting::Click(Button(TEXT("SimInfo.Fetch")).ToSharedRef()));
	EXPECT_EQ(Status(), "Nothing to fetch for this asset.");
	EXPECT_EQ(Notes, std::vector<std::string>{"Nothing to fetch for this asset. (failure)"});
}
