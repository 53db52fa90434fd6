// The Create state and its file generate.json, Reset, the setters, and the state replies.
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonValue.h"
#include "FakeAccountEndpoints.h"
#include "GenerateTestSupport.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuProjectUserState.h"

namespace
{
	// A file that can't be read gives "<missing>", so a failed comparison tells it apart from a
	// file that is there but empty.
	std::string ReadFile(const FString& Path)
	{
		FString Text;
		return FFileHelper::LoadFileToString(Text, *Path) ? Utf8(Text) : std::string("<missing>");
	}

	void WriteState(const std::string& Text)
	{
		const FString Path = FTeskuGenerateService::StatePath();
		// The folder is made first, with its parents, because a test may write the file before the
		// service has saved anything there.
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		FFileHelper::SaveStringToFile(FString(Text), *Path);
	}
}

class FGenerateStateTest : public FGenerateTest
{
protected:
	/** Writes the file, forgets the loaded state and reads it again. */
	const FTeskuGenerateState& Loaded(const std::string& Text)
	{
		WriteState(Text);
		// The state is read from disk on first use and then kept in memory. Without the Unload,
		// GetState would answer from memory and ignore the file just written.
		Access::Unload();
		return Generate().GetState();
	}
};

TEST_F(FGenerateStateTest, TheFileRoundTripsWithItsKeysInOrder)
{
	// Loading drops candidates whose picture is not on disk, so this one needs a real file to
	// survive the round trip.
	const FString Picture = WriteFile("cand.png", PngBytes());
	FTeskuGenerateState& State = Access::State();
	State.Prompt = TEXT("a red chair");
	State.ProjectId = TEXT("p1");
	State.GraphId = TEXT("root");
	State.Row = 3;
	State.SourceNodeId = TEXT("n1");
	State.SourceKind = TEXT("image-generation");
	State.SourcePrompt = TEXT("a red chair");
	State.ImageAssetId = TEXT("img-1");
	State.ImagePath = Picture;
	State.ImageLabel = TEXT("a red chair");
	State.Candidates.Add(FTeskuImageCandidate{TEXT("n1"), TEXT("img-1"), Picture, TEXT("a red chair"), TEXT("a red chair"), 3});
	State.MeshNodeId = TEXT("m1");
	State.MeshSourceNodeId = TEXT("n1");
	State.bWaitForMint = true;
	State.ConditionImage = TEXT("/tmp/cond.png");
	State.Model = TEXT("meshy_6");
	State.PolygonCount = 30000;
	State.Texture = TEXT("4k");
	State.SaveToName = TEXT("Props");
	State.SaveToGraphId = TEXT("root");
	Access::Save();

	const TSharedPtr<FJsonObject> File = ObjectOf(ReadFile(FTeskuGenerateService::StatePath()));
	// The keys are compared as an ordered list, so moving one fails the test just as renaming it
	// does. The id of the save target is not among them: it lives in the user settings as
	// SaveToProjectId, and the file holds its name and graph.
	EXPECT_EQ(Keys(File), (std::vector<std::string>{"version", "prompt", "project_id", "graph_id", "row", "source_node_id", "source_kind",
							  "source_prompt", "image_asset_id", "image_path", "image_label", "candidates", "mesh_node_id", "mesh_source_node_id",
							  "wait_for_mint", "condition_image", "model", "polygon_count", "texture", "save_to_name", "save_to_graph_id"}));
	EXPECT_EQ(File->GetNumberField(TEXT("version")), 1);
	EXPECT_EQ(Keys(File->GetArrayField(TEXT("candidates"))[0]->AsObject()),
		(std::vector<std::string>{"node_id", "image_asset_id", "image_path", "label", "prompt", "row"}));

	Access::Unload();
	const FTeskuGenerateState& Back = Generate().GetState();
	// Comparing the whole JSON text covers the fields that are not checked one by one, so a field
	// that is written but not read back shows up here.
	EXPECT_EQ(JsonOf(Back.ToJson()), JsonOf(File));
	EXPECT_EQ(Back.StoredGraph(), FTeskuGraphRef(TEXT("p1"), TEXT("root")));
}

TEST_F(FGenerateStateTest, EmptyStringsAreWrittenAndAnyVersionLoads)
{
	Access::Save();
	const TSharedPtr<FJsonObject> File = ObjectOf(ReadFile(FTeskuGenerateService::StatePath()));
	EXPECT_EQ(File->GetStringField(TEXT("prompt")), TEXT(""));
	EXPECT_EQ(File->GetStringField(TEXT("save_to_graph_id")), TEXT(""));

	struct FCase
	{
		const char* Text;
		const char* Prompt;
	};
	// The version number is not used to turn a file away: 2 and no version at all both load. A
	// list, a bare string and broken JSON end in an empty state, not in an error.
	for (const FCase& Case : {FCase{R"({"version":2,"prompt":"two"})", "two"}, FCase{R"({"prompt":"none"})", "none"},
			 FCase{R"(["prompt","list"])", ""}, FCase{R"("text")", ""}, FCase{"{broken", ""}})
	{
		EXPECT_EQ(Utf8(Loaded(Case.Text).Prompt), Case.Prompt) << Case.Text;
	}
}

TEST_F(FGenerateStateTest, NumbersAreCutTowardZeroAndNegativesStay)
{
	// The values tell cutting apart from other ways to make a whole number. Rounding would turn
	// 2.9 into 3 and rounding down would turn -2.9 into -3, but the results are 2 and -2. A
	// negative polygon count is stored as it is; what it means is settled when a request is built.
	const FTeskuGenerateState& State = Loaded(R"({"row":2.9,"polygon_count":-12,"wait_for_mint":true})");
	EXPECT_EQ(State.Row, 2);
	EXPECT_EQ(State.PolygonCount, -12);
	EXPECT_TRUE(State.bWaitForMint);
	EXPECT_EQ(Loaded(R"({"row":-2.9})").Row, -2);
}

TEST_F(FGenerateStateTest, CandidatesWithoutAnIdOrFileAreDroppedButTheChosenImageStays)
{
	const FString Kept = WriteFile("kept.png", PngBytes());
	const std::string KeptPath = Utf8(Kept);
	// The four entries are one with a file but no id, one with an id but no file, one that isn't
	// an object, and one that is complete. The last alone survives, and its row of 4 shows that
	// the row is read from the file and not taken from its position.
	const std::string Text = R"({"image_asset_id":"img-gone","image_path":"/no/such/file.png","image_label":"gone","candidates":[)"
							 R"({"image_asset_id":"","image_path":")" + KeptPath + R"("},)"
							 R"({"image_asset_id":"img-missing","image_path":"/no/such/file.png"},)"
							 R"(7,)"
							 R"({"image_asset_id":"img-kept","image_path":")" + KeptPath + R"(","row":4}]})";
	const FTeskuGenerateState& State = Loaded(Text);
	ASSERT_EQ(State.Candidates.Num(), 1);
	EXPECT_EQ(State.Candidates[0].ImageAssetId, TEXT("img-kept"));
	EXPECT_EQ(State.Candidates[0].Row, 4);
	// The chosen image isn't held to the same rule. Its file is missing too and no candidate
	// matches it, yet its id, path and label all stay.
	EXPECT_EQ(State.ImageAssetId, TEXT("img-gone"));
	EXPECT_EQ(State.ImagePath, TEXT("/no/such/file.png"));
	EXPECT_EQ(State.ImageLabel, TEXT("gone"));
}

TEST_F(FGenerateStateTest, ResetDeletesTheFileReadsNothingBackAndResetsTheUserState)
{
	Generate().SetPrompt(TEXT("a lamp"), true);
	// Makes sure there is a file to delete; without it the check after Reset would pass even if
	// nothing had been removed.
	ASSERT_TRUE(IFileManager::Get().FileExists(*FTeskuGenerateService::StatePath()));
	UTeskuProjectUserState* User = UTeskuProjectUserState::Get();
	// These values differ from what Reset should leave, so each one shows by itself whether it was
	// put back.
	User->SaveToProjectId = TEXT("p9");
	User->bSaveToDefault = true;
	User->DefaultProjectNumber = 4;

	int32 Changes = 0;
	const FDelegateHandle Handle = Generate().OnChanged.AddLambda([&Changes]() { ++Changes; });
	Generate().Reset();
	Generate().OnChanged.Remove(Handle);

	EXPECT_FALSE(IFileManager::Get().FileExists(*FTeskuGenerateService::StatePath()));
	// Reset changes the state, the file and the user settings but sends a single notice, so
	// listeners refresh once.
	EXPECT_EQ(Changes, 1);
	EXPECT_EQ(User->SaveToProjectId, TEXT(""));
	EXPECT_FALSE(User->bSaveToDefault);
	EXPECT_EQ(User->DefaultProjectNumber, 1);
	// A file written behind its back is not read again.
	WriteState(R"({"prompt":"from disk"})");
	// After Reset the state counts as loaded, so it is answered from memory. Reading the file
	// again would bring back what was just thrown away.
	EXPECT_EQ(Generate().GetState().Prompt, TEXT(""));
	// A file is on disk again at this point, so this Reset has something to delete, and the check
	// that follows also covers a new one being written in its place.
	Generate().Reset();
	EXPECT_FALSE(IFileManager::Get().FileExists(*FTeskuGenerateService::StatePath())) << "Reset writes no new file";
}

TEST_F(FGenerateStateTest, SetPromptInAnotherCaseChangesAndWritesNothing)
{
	Generate().SetPrompt(TEXT("A Red Chair"), false);
	const FString Path = FTeskuGenerateService::StatePath();
	// The first SetPrompt saved the file. Deleting it lets its absence further down prove that the
	// next two calls wrote nothing.
	IFileManager::Get().Delete(*Path);
	int32 Changes = 0;
	const FDelegateHandle Handle = Generate().OnChanged.AddLambda([&Changes]() { ++Changes; });
	// Prompts are compared ignoring case, so this counts as no change and the first spelling
	// stays. The empty condition path below equals the stored one and is skipped in the same way.
	Generate().SetPrompt(TEXT("a red chair"), true);
	Generate().SetConditionPath(FString());
	Generate().OnChanged.Remove(Handle);
	EXPECT_EQ(Generate().GetState().Prompt, TEXT("A Red Chair"));
	EXPECT_FALSE(IFileManager::Get().FileExists(*Path));
	EXPECT_EQ(Changes, 0);

	Generate().SetConditionPath(TEXT("/x/cond.png"));
	EXPECT_TRUE(IFileManager::Get().FileExists(*Path)) << "a new condition path is saved";
}

TEST_F(FGenerateStateTest, AFailedWriteIsLoggedAndKeepsTheStateInMemory)
{
	// A folder where the file should be: the file cannot be replaced.
	IFileManager::Get().MakeDirectory(*FTeskuGenerateService::StatePath(), true);
	// Emptied so that the line looked for below can come from this write alone.
	Log->Clear();
	Generate().SetPrompt(TEXT("kept in memory"), false);
	EXPECT_EQ(Generate().GetState().Prompt, TEXT("kept in memory"));
	EXPECT_TRUE(Log->Contains(TEXT("The Create state was not saved")));
}

TEST_F(FGenerateStateTest, TheStateReplyHasItsKeysInOrder)
{
	const TSharedPtr<FJsonObject> Reply = Generate().StateJson();
	EXPECT_EQ(Keys(Reply), (std::vector<std::string>{"running", "status", "image_running", "create_running", "image_status", "create_status",
							   "create_failed", "create_waiting_for_image", "image_from_other_prompt", "prompt", "image", "candidates", "image_credits",
							   "has_mesh_node", "save_to", "wait_for_mint", "condition_image", "model", "models", "create_credits"}));
	// Values that are not there are sent as null with their key in place, so a reader finds the
	// same set of keys whatever the state.
	EXPECT_EQ(Reply->TryGetField(TEXT("image"))->Type, EJson::Null);
	EXPECT_EQ(Reply->TryGetField(TEXT("image_credits"))->Type, EJson::Null) << "prices unknown";
	EXPECT_EQ(Reply->TryGetField(TEXT("create_credits"))->Type, EJson::Null) << "prices unknown";
	EXPECT_EQ(Reply->TryGetField(TEXT("save_to"))->Type, EJson::Null);
	EXPECT_EQ(Reply->TryGetField(TEXT("condition_image"))->Type, EJson::Null);
	EXPECT_EQ(Reply->GetArrayField(TEXT("models")).Num(), Generate().GetCatalogue().Models.Num());
}

TEST_F(FGenerateStateTest, TheStateReplyShowsTheImageTheCandidatesAndTheCredits)
{
	FTeskuGenerateState& State = Access::State();
	State.ImagePath = TEXT("/only/a/path.png");
	State.ConditionImage = TEXT("   ");
	EXPECT_EQ(Generate().StateJson()->TryGetField(TEXT("image"))->Type, EJson::Null) << "a path alone is no image";
	EXPECT_EQ(Generate().StateJson()->TryGetField(TEXT("condition_image"))->Type, EJson::Null) << "blank";

	// Upper case here and lower case in the second candidate: that candidate must still be marked
	// as held, while the image object below shows the id in its stored spelling.
	State.ImageAssetId = TEXT("IMG-2");
	State.SourceKind = TEXT("image-generation");
	State.SourceNodeId = TEXT("n2");
	State.ProjectId = TEXT("p1");
	// The reply cuts the outer spaces, so this shows as "/c.png". Three spaces alone, as set
	// further up, leave nothing and become null.
	State.ConditionImage = TEXT("  /c.png ");
	State.Candidates.Add(FTeskuImageCandidate{TEXT("n1"), TEXT("img-1"), TEXT("/a.png"), TEXT("a"), TEXT("p"), 0});
	State.Candidates.Add(FTeskuImageCandidate{TEXT("n2"), TEXT("img-2"), TEXT("/b.png"), TEXT("b"), TEXT("p"), 1});
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		// Just the studio prices are set. They are enough for the image price of 10 and the
		// model's price of 50; the texture share comes from the general prices and is left out
		// here.
		Account.StudioPricing = ObjectOf(FakeAccount::StudioPricingBody);
	}

	const TSharedPtr<FJsonObject> Reply = Generate().StateJson();
	EXPECT_EQ(JsonOf(Reply->GetObjectField(TEXT("image"))),
		R"({"asset_id":"IMG-2","path":"/only/a/path.png","label":"","source_kind":"image-generation","node_id":"n2","project_id":"p1"})");
	const TArray<TSharedPtr<FJsonValue>>& Candidates = Reply->GetArrayField(TEXT("candidates"));
	ASSERT_EQ(Candidates.Num(), 2);
	EXPECT_EQ(Keys(Candidates[1]->AsObject()), (std::vector<std::string>{"node_id", "image_asset_id", "image_path", "label", "prompt", "row", "index", "held"}));
	EXPECT_FALSE(Candidates[0]->AsObject()->GetBoolField(TEXT("held")));
	EXPECT_TRUE(Candidates[1]->AsObject()->GetBoolField(TEXT("held"))) << "ids compare ignoring case";
	EXPECT_EQ(Candidates[1]->AsObject()->GetNumberField(TEXT("index")), 1);
	EXPECT_EQ(Reply->GetStringField(TEXT("condition_image")), TEXT("/c.png"));
	EXPECT_EQ(Reply->GetNumberField(TEXT("image_credits")), 10);
	EXPECT_EQ(Reply->GetNumberField(TEXT("create_credits")), 50) << "studio prices only: the base";
}

TEST_F(FGenerateStateTest, TheSaveToReplyFollowsTheTargetAndTheDefaultMode)
{
	TSharedPtr<FJsonObject> Reply = Generate().SaveToStateJson();
	EXPECT_EQ(Keys(Reply), (std::vector<std::string>{"save_to", "loaded", "projects"}));
	// The loaded flag tells a list that hasn't been fetched yet from an account that has no
	// projects, since both give an empty array.
	EXPECT_EQ(JsonOf(Reply), R"({"save_to":null,"loaded":false,"projects":[]})");

	UTeskuProjectUserState::Get()->bSaveToDefault = true;
	UTeskuProjectUserState::Get()->DefaultProjectNumber = 3;
	// In the default mode the target has a name before it has a project. The name is built from
	// the stored number 3, and the id stays empty until such a project is found or made.
	EXPECT_EQ(JsonOf(Generate().SaveToStateJson()->GetObjectField(TEXT("save_to"))), R"({"project_id":"","name":"Unreal 3","default":true})");

	FTeskuStudioProject Listed;
	Listed.ProjectId = TEXT("p7");
	Listed.Name = TEXT("Props");
	Access::StoreProjects({Listed});
	UTeskuProjectUserState::Get()->bSaveToDefault = false;
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("p7");
	// With no stored name the id stands in for it, so the reply says "p7" even though the cached
	// list knows that project as "Props".
	Access::State().SaveToName.Empty();
	Reply = Generate().SaveToStateJson();
	EXPECT_EQ(JsonOf(Reply), R"({"save_to":{"project_id":"p7","name":"p7","default":false},"loaded":true,"projects":[{"project_id":"p7","name":"Props"}]})");
	// The settings hold an id but the state has no graph for it, so the target falls back to
	// "root".
	EXPECT_EQ(Generate().SaveTarget().GraphId, TEXT("root")) << "a stored id without a graph";
}

TEST(GenerateService, DefaultProjectNamesStartAtOne)
{
	struct FCase
	{
		int32 Number;
		const char* Name;
	};
	// Numbers below one are raised to one, so 0 and -3 both give "Unreal 1". A bad stored number
	// therefore can't produce a name like "Unreal 0".
	for (const FCase& Case : {FCase{0, "Unreal 1"}, FCase{-3, "Unreal 1"}, FCase{1, "Unreal 1"}, FCase{2, "Unreal 2"}, FCase{12, "Unreal 12"}})
	{
		EXPECT_EQ(Utf8(FTeskuGenerateService::DefaultProjectName(Case.Number)), Case.Name) << Case.Number;
	}
}
