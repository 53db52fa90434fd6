// What the history records of each run kind, and what it leaves alone.
#include "HistoryTest.h"

#include "Materials/Material.h"

namespace
{
	// Runs jobs with chosen parameters and results and checks the entry the history makes of each.
	// Parameters supply the prompt and settings, the result supplies ids, names and paths, and the
	// studio prices or the retexture hook supply the credits. A prompt joins its list when the run
	// starts and the entry is added when it ends, newest first, so index 0 is the latest run.
	// Recording depends on Bind, which the base SetUp has already called; the last tests undo
	// that.
	class FHistoryRecordTest : public FHistoryTestBase
	{
	};

	std::vector<std::string> PromptList(const TCHAR* Key)
	{
		std::vector<std::string> Out;
		for (const FString& Prompt : FTeskuHistory::Get().Prompts(Key)) { Out.push_back(Utf8(Prompt)); }
		return Out;
	}
}

TEST_F(FHistoryRecordTest, AnImageRunIsRecordedWithItsCountCostAndPrompt)
{
	// The price is looked up for the run itself, so it has to be set before the run: 7 for each
	// image and 2 made give 14 credits.
	SetPrices(Json(R"({"execution_costs": {"image_generation": 7}})"));
	const FString Image = WriteFile(TEXT("kettle.webp"), "RIFF....WEBP");
	const TSharedRef<FTeskuJob> Job = RunJob(TEXT("generate_image"), R"({"prompt": "a copper kettle", "count": 2, "replace": true})",
		R"({"image_asset_id": "img-1", "label": "Copper kettle", "made": 2, "image_path": ")" + Utf8(Image) + R"("})");

	ASSERT_EQ(History().Entries().Num(), 1);
	const FTeskuHistoryEntry& Entry = History().Entries()[0];
	EXPECT_EQ(Entry.Id, Job->Id);
	EXPECT_EQ(Utf8(Entry.Status), "succeeded");
	EXPECT_EQ(Utf8(Entry.Prompt), "a copper kettle");
	EXPECT_EQ(Utf8(Entry.AssetId), "img-1");
	EXPECT_EQ(Utf8(Entry.Name), "Copper kettle");
	// Only settings the history knows for this kind are kept, so "replace" is dropped.
	EXPECT_EQ(JsonText(Entry.Settings), R"({"count":2})");
	ASSERT_TRUE(Entry.Credits.IsSet());
	EXPECT_EQ(Entry.Credits.GetValue(), 14);
	// The entry names a file in the history's own folder under the job's id, with the source's
	// extension, and not the image path the result gave.
	EXPECT_EQ(Entry.Picture, FPaths::Combine(Folder, Job->Id + TEXT("_picture.webp")));
	EXPECT_TRUE(IFileManager::Get().FileExists(*Entry.Picture));
	EXPECT_EQ(PromptList(TEXT("create")), (std::vector<std::string>{"a copper kettle"}));
	// The id is found without regard to case, and the pointer leads into the list itself and not
	// to a copy, so it should not be held across changes to the list.
	EXPECT_EQ(History().FindEntry(Job->Id.ToUpper()), &History().Entries()[0]);
}

TEST_F(FHistoryRecordTest, AnImageRunWithoutAPriceOrACountHasNoCredits)
{
	// Runs while no price is known. Setting the price afterwards does not fill in this entry,
	// which ends up at index 2.
	RunJob(TEXT("generate_image"), R"({"prompt": "a brass lamp"})", R"({"image_asset_id": "img-2", "made": 1})");
	SetPrices(Json(R"({"execution_costs": {"image_generation": 7}})"));
	RunJob(TEXT("generate_image"), R"({"prompt": "a brass lamp"})", R"({"image_asset_id": "img-3"})");
	RunJob(TEXT("generate_image"), R"({"prompt": "a brass lamp"})", "", TEXT("The service refused the prompt."));

	ASSERT_EQ(History().Entries().Num(), 3);
	EXPECT_FALSE(History().Entries()[0].Credits.IsSet()) << "a failed run without a count is not charged";
	EXPECT_EQ(History().Entries()[1].Credits.Get(-1), 7) << "one image when the result does not say how many";
	EXPECT_FALSE(History().Entries()[2].Credits.IsSet()) << "no price known";
	// Three runs with the same prompt leave one line in the list.
	EXPECT_EQ(PromptList(TEXT("create")), (std::vector<std::string>{"a brass lamp"}));
}

TEST_F(FHistoryRecordTest, ARetextureRemembersThePromptAsTypedWithItsLookAndTarget)
{
	// The prompt sent below starts with this text once it is trimmed and case is ignored, so the
	// entry keeps the short typed form instead of the longer one with the style words.
	History().RetexturePrompt = []() { return FString(TEXT("  Rusty Iron ")); };
	// A negative cost means none is known. The second run below names no workflow, gets -1 and so
	// has no credits.
	History().RetextureCost = [](const FString& Workflow) { return Workflow == TEXT("multiview") ? 40 : -1; };
	RunJob(TEXT("retexture"),
		R"({"prompt": "rusty iron, weathered and well used", "workflow": "multiview", "mode": "text", "target": {"asset_path": "/Game/Props/SM_Gone"}, "object": "x"})",
		R"({"pbr_asset_id": "pbr-9", "look": "Rusty", "target": {"asset_path": "/Game/Props/SM_Crate", "actor_path": "/Game/Maps/Main.Main:PersistentLevel.Crate"}})");

	ASSERT_EQ(History().Entries().Num(), 1);
	const FTeskuHistoryEntry& Entry = History().Entries()[0];
	EXPECT_EQ(Utf8(Entry.Prompt), "Rusty Iron");
	EXPECT_EQ(Utf8(Entry.Look), "Rusty");
	EXPECT_EQ(Utf8(Entry.Name), "Rusty");
	EXPECT_EQ(Utf8(Entry.AssetId), "pbr-9");
	// The target in the result wins over the one in the parameters, SM_Gone.
	EXPECT_EQ(Utf8(Entry.AssetPath), "/Game/Props/SM_Crate");
	EXPECT_EQ(Utf8(Entry.ActorPath), "/Game/Maps/Main.Main:PersistentLevel.Crate");
	// The settings come out in the history's own order, mode before workflow, though the
	// parameters had them the other way round.
	EXPECT_EQ(JsonText(Entry.Settings), R"({"mode":"text","workflow":"multiview"})");
	EXPECT_EQ(Entry.Credits.Get(-1), 40);
	EXPECT_TRUE(Entry.Before.IsEmpty() && Entry.After.IsEmpty()) << "no target meshes, no pictures";
	EXPECT_EQ(PromptList(TEXT("retexture")), (std::vector<std::string>{"Rusty Iron"}));
	EXPECT_TRUE(PromptList(TEXT("create")).empty());

	// A prompt that does not start with what the panel shows is kept as sent.
	RunJob(TEXT("retexture"), R"({"prompt": "  polished brass "})", "{}");
	EXPECT_EQ(Utf8(History().Entries()[0].Prompt), "  polished brass ");
	EXPECT_FALSE(History().Entries()[0].Credits.IsSet());
}

TEST_F(FHistoryRecordTest, ACreateRunTakesItsPromptAndPictureFromTheChosenCandidate)
{
	const FString Image = WriteFile(TEXT("candidate.png"), "\x89PNG....");
	const FString StateFile = FTeskuGenerateService::StatePath();
	// The run's image id is "img-b" and the candidate's is "IMG-B", so the match ignores case. The
	// candidate's own prompt then wins over the panel's.
	const std::string State = R"({"prompt": "the panel's prompt", "image_asset_id": "img-b", "candidates": [)"
		R"({"image_asset_id": "img-a", "image_path": ")" + Utf8(Image) + R"(", "prompt": ""},)"
		R"({"image_asset_id": "IMG-B", "image_path": ")" + Utf8(Image) + R"(", "prompt": "a walnut stool"}]})";
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(State.c_str())), *StateFile));
	// Makes the service drop the state it holds, so the file just written is what it reads at the
	// next use.
	FTeskuGenerateServiceTestAccess::Unload();
	RunJob(TEXT("create_3d_asset"), R"({"image_asset_id": "img-b", "options": {"model": "m1", "polygon_count": 1000}})",
		R"({"pbr_asset_id": "pbr-1", "asset_path": "/Game/Tesku/P/Stool/SM_Stool", "project_id": "p1",)"
		R"( "import": {"display_name": "Walnut stool", "actor_paths": ["", "/Game/Maps/Main.Main:PersistentLevel.Stool"]}})");

	ASSERT_EQ(History().Entries().Num(), 1);
	const FTeskuHistoryEntry& Entry = History().Entries()[0];
	EXPECT_EQ(Utf8(Entry.Prompt), "a walnut stool");
	EXPECT_EQ(Utf8(Entry.Name), "Walnut stool");
	EXPECT_EQ(Utf8(Entry.AssetId), "pbr-1");
	EXPECT_EQ(Utf8(Entry.AssetPath), "/Game/Tesku/P/Stool/SM_Stool");
	// The first actor path is blank, so the next one is taken.
	EXPECT_EQ(Utf8(Entry.ActorPath), "/Game/Maps/Main.Main:PersistentLevel.Stool");
	// The settings of this kind are the contents of "options", without the wrapper and without the
	// image id.
	EXPECT_EQ(JsonText(Entry.Settings), R"({"model":"m1","polygon_count":1000})");
	EXPECT_TRUE(Entry.Picture.EndsWith(TEXT("_picture.png")));
	EXPECT_TRUE(PromptList(TEXT("create")).empty()) << "a Create run adds no prompt when it starts";
}

TEST_F(FHistoryRecordTest, FailedRunsAreRecordedCancelledAndOtherJobsAreNot)
{
	// The empty result text makes RunJob's answer null, and the error text decides that the run
	// fails. "unrelated" has to be missing from the settings below.
	RunJob(TEXT("image_material"), R"({"objects": ["Crate"], "tiling_mode": "tile", "unrelated": 1})", "", TEXT("The image could not be read."));
	CancelledJob(TEXT("generate_image"), R"({"prompt": "a tin robot"})");
	// This kind is not one the history follows, so neither an entry nor its prompt may appear,
	// even though it succeeds.
	RunJob(TEXT("import_assets"), R"({"prompt": "not a run"})", R"({"asset_id": "x"})");

	ASSERT_EQ(History().Entries().Num(), 1);
	const FTeskuHistoryEntry& Failed = History().Entries()[0];
	EXPECT_EQ(Utf8(Failed.Kind), "image_material");
	EXPECT_EQ(Utf8(Failed.Status), "failed");
	EXPECT_EQ(Utf8(Failed.Error), "The image could not be read.");
	EXPECT_EQ(JsonText(Failed.Settings), R"({"objects":["Crate"],"tiling_mode":"tile"})");
	EXPECT_EQ(PromptList(TEXT("create")), (std::vector<std::string>{"a tin robot"})) << "the cancelled run's prompt stays";
}

TEST_F(FHistoryRecordTest, APbrRunNamesItsFirstFinishedItem)
{
	RunJob(TEXT("generate_pbr"), R"({"objects": ["A", "B"], "condition_image": false})",
		R"({"items": [{"object": "A", "status": "ERROR", "asset_path": "/Game/A"}, {"object": "B", "status": "done", "asset_path": "/Game/B"}]})");
	ASSERT_EQ(History().Entries().Num(), 1);
	// Item A comes first and has a path, but its status is ERROR. B's lower-case "done" counts as
	// finished, just as "DONE" does in the picture tests.
	EXPECT_EQ(Utf8(History().Entries()[0].Name), "B");
	EXPECT_EQ(Utf8(History().Entries()[0].AssetPath), "/Game/B");
	// A setting that is false is kept; only absent ones are left out.
	EXPECT_EQ(JsonText(History().Entries()[0].Settings), R"({"objects":["A","B"],"condition_image":false})");
}

TEST_F(FHistoryRecordTest, AutomatedTestRunsOnlyMarkJobsWithoutAFolderOverride)
{
	// An empty folder takes the override away, so FilePath() below is the default place, where an
	// automated run must leave no file.
	History().UseFolder(FString());
	GIsAutomationTesting = true;
	RunJob(TEXT("generate_image"), R"({"prompt": "a marked prompt"})", R"({"image_asset_id": "img-1"})");
	GIsAutomationTesting = false;
	EXPECT_EQ(History().Entries().Num(), 0);
	EXPECT_TRUE(History().Prompts(TEXT("create")).IsEmpty());
	EXPECT_FALSE(IFileManager::Get().FileExists(*History().FilePath()));

	// Marked as handled: a later change does not record it after all.
	RunJob(TEXT("import_assets"), "{}");
	// This job's events make the history look again, and its kind leaves no entry of its own. A
	// count above zero would mean the earlier run had been picked up late.
	EXPECT_EQ(History().Entries().Num(), 0);
}

TEST_F(FHistoryRecordTest, BindLeavesJobsThatEndedBeforeItAlone)
{
	History().Shutdown();
	RunJob(TEXT("generate_image"), R"({"prompt": "before bind"})", R"({"image_asset_id": "img-1"})");
	// Bind has to treat jobs that have already ended as handled. Otherwise the events of the next
	// run would bring in "before bind" as well and give two entries.
	History().Bind();
	RunJob(TEXT("generate_image"), R"({"prompt": "after bind"})", R"({"image_asset_id": "img-2"})");
	ASSERT_EQ(History().Entries().Num(), 1);
	EXPECT_EQ(Utf8(History().Entries()[0].Prompt), "after bind");
}

TEST_F(FHistoryRecordTest, AfterShutdownRunsAreNotRecorded)
{
	// The base TearDown calls Shutdown again, so a second call has to do no harm.
	History().Shutdown();
	EXPECT_FALSE(History().IsBound());
	RunJob(TEXT("generate_image"), R"({"prompt": "unseen"})", R"({"image_asset_id": "img-1"})");
	EXPECT_EQ(History().Entries().Num(), 0);
}
