// The blockout tools through the registry: which actors are read, words that name a blockout, the
// candidate limits, a replacement that fails whole or entry by entry and undoes in one step, a new
// blockout box, a library search by an actor's picture, and the relay's refusal of all four.
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuRunInTransaction.h"
#include "Editor.h"
#include "Selection.h"
#include "Engine/StaticMeshActor.h"
#include "EngineUtils.h"
#include "Misc/Paths.h"
#include "Place/PlaceTestSupport.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryService.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"

namespace
{
	// Joins the place-test world with the tool-call helpers. The two using lines bring DrainJobs
	// and Run into this class's own scope, so name lookup stops here and settles on the
	// FTeskuToolCalls ones.
	class FBlockoutToolsTest : public FPlaceTest, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::DrainJobs;
		using FTeskuToolCalls::Run;

		// The base goes first, then the registry is emptied so that each test registers the
		// commands afresh. The undo hook must be set before a command runs, because the tests that
		// call UndoTransaction count on the command having run inside a transaction. Clearing the
		// selection matters too: two tests begin by expecting the message given when nothing is
		// selected.
		void SetUp() override
		{
			FPlaceTest::SetUp();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterLibrary();
			FTeskuEditorCommands::RegisterBlockouts();
			FTeskuCommandRegistry::Get().SetUndoHook(&RunInTransaction);
			GEditor->SelectNone(false, true);
		}

		// Unhooks RunInTransaction and empties the registry, so neither the commands nor the hook
		// reach tests that run later in the same process.
		void TearDown() override
		{
			FPlaceTest::TearDown();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCommandRegistry::Get().SetUndoHook(nullptr);
		}

		static TArray<TSharedPtr<FJsonValue>> Blockouts(const TSharedPtr<FJsonObject>& Answer) { return Answer->GetArrayField(TEXT("blockouts")); }
		// Reads element 0 directly, so the answer must hold at least one blockout; assert the
		// count first where that is in question.
		static TSharedPtr<FJsonObject> First(const TSharedPtr<FJsonObject>& Answer) { return Blockouts(Answer)[0]->AsObject(); }

		// Returns a count instead of a found actor, so a test can tell a missing label (0) from a
		// duplicated one (2). Actors already being destroyed are left out. FString comparison
		// ignores case, so "table" would count as "Table".
		static int32 ActorsLabelled(const FString& Label)
		{
			int32 Count = 0;
			for (TActorIterator<AActor> It(World()); It; ++It)
			{
				if (!It->IsPendingKillPending() && It->GetActorLabel() == Label) { ++Count; }
			}
			return Count;
		}

		/** Six minted oak tables of the whole listing, of sizes near a metre. */
		void OakTables() const
		{
			TArray<FTeskuAssetModel> Listing;
			// Gives t0 to t5, labelled A to F, with a first dimension running from 1.0 to 1.5
			// while the other two stay at 0.8 and 0.75. Six is more than the default number of
			// candidates, which makes the cut visible.
			for (int32 Index = 0; Index < 6; ++Index)
			{
				Listing.Add(Record(FString::Printf(TEXT("t%d"), Index), FString::Printf(TEXT("Oak Dining Table %c"), TCHAR('A' + Index)),
					FVector(1.0 + 0.1 * Index, 0.8, 0.75)));
			}
			WriteLibrary(Listing, {});
		}
	};
}

TEST_F(FBlockoutToolsTest, OnlySelectedBlockoutsOrNamedActorsAreRead)
{
	const FTeskuEnvelope Nothing = Run(TEXT("find_blockout_matches"));
	EXPECT_EQ(Code(Nothing), "invalid_params");
	EXPECT_EQ(Message(Nothing), "Select the blockouts to replace (or name them in actors).");

	ATeskuPlaceholder* Downloading = SpawnPlaceholder(FVector(0.0, 0.0, 0.0));
	// The asset id is what marks this placeholder as a download, not a blockout. The actor exists,
	// so naming it answers invalid_params, while the unknown name below answers not_found.
	Downloading->AssetId = TEXT("a1");
	Downloading->SetActorLabel(TEXT("Placeholder_Chair"));
	const FTeskuEnvelope OnlyADownload = Run(TEXT("find_blockout_matches"), R"({"actors": ["Placeholder_Chair"]})");
	EXPECT_EQ(Code(OnlyADownload), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("find_blockout_matches"), R"({"actors": ["Nobody"]})")), "not_found");

	// The selection gives its blockouts only; the bare actor and the download stay out.
	AStaticMeshActor* Table = PlaceCube(TEXT("Table"), FTransform(FVector(300.0, 0.0, 50.0)));
	AActor* Empty = World()->SpawnActor<AActor>(AActor::StaticClass(), FTransform::Identity);
	// The two actors to be filtered out are selected ahead of Table, so an answer that merely took
	// the first selected actor would fail the check on the name.
	for (AActor* Actor : TArray<AActor*>{Empty, Downloading, Table}) { GEditor->SelectActor(Actor, true, false, true); }
	const TSharedPtr<FJsonObject> Selected = Ok(TEXT("find_blockout_matches"), R"({"scene": "rustic kitchen"})");
	ASSERT_EQ(Blockouts(Selected).Num(), 1) << JsonText(Selected);
	EXPECT_EQ(Utf8(First(Selected)->GetStringField(TEXT("actor"))), "Table");
	EXPECT_EQ(Utf8(Selected->GetStringField(TEXT("scene"))), "rustic kitchen");
}

TEST_F(FBlockoutToolsTest, WordsNameABlockoutWhoseLabelSaysNothingAndLimitCutsItsCandidates)
{
	OakTables();
	// The scale of 1.2, 0.8, 0.8 has nearly the proportions of the third minted table, 1.2 by 0.8
	// by 0.75. What keeps the first answer empty is the label "Cube", which yields no search
	// words.
	PlaceCube(TEXT("Cube"), FTransform(FRotator::ZeroRotator, FVector(0.0, 0.0, 40.0), FVector(1.2, 0.8, 0.8)));
	const TSharedPtr<FJsonObject> Mute = First(Ok(TEXT("find_blockout_matches"), R"({"actors": ["Cube"]})"));
	EXPECT_TRUE(Mute->GetBoolField(TEXT("needs_words")));
	EXPECT_EQ(Utf8(Mute->GetStringField(TEXT("words"))), "");
	EXPECT_EQ(Mute->GetArrayField(TEXT("candidates")).Num(), 0);

	struct FWordsCase
	{
		const char* Params;
		const char* Words;
		bool bNeedsWords;
		// An upper bound. When it is above zero the loop also demands at least one candidate, so
		// an empty list cannot pass; zero therefore means exactly none.
		int32 MaxCandidates;
	};
	// The keys "cube" and "CUBE" both reach the actor labelled "Cube", so the match ignores case.
	// Blanks, "the box" and a number are not errors: the call still succeeds, with empty words and
	// needs_words set.
	const FWordsCase Cases[] = {
		{R"({"actors": ["Cube"], "words": {"cube": "oak dining table"}})", "oak dining table", false, 4},
		{R"({"actors": ["Cube"], "words": {"CUBE": "oak dining table"}, "limit": 1})", "oak dining table", false, 1},
		{R"({"actors": ["Cube"], "words": {"cube": "   "}})", "", true, 0},
		{R"({"actors": ["Cube"], "words": {"cube": "the box"}})", "", true, 0},
		{R"({"actors": ["Cube"], "words": {"cube": 3}})", "", true, 0},
	};
	for (const FWordsCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Read = First(Ok(TEXT("find_blockout_matches"), Case.Params));
		EXPECT_EQ(Utf8(Read->GetStringField(TEXT("words"))), Case.Words) << Case.Params;
		EXPECT_EQ(Read->GetBoolField(TEXT("needs_words")), Case.bNeedsWords) << Case.Params;
		const int32 Candidates = Read->GetArrayField(TEXT("candidates")).Num();
		EXPECT_LE(Candidates, Case.MaxCandidates) << Case.Params;
		if (Case.MaxCandidates > 0) { EXPECT_GE(Candidates, 1) << Case.Params; }
	}
	// The loop accepts from one to four candidates, so the exact default is pinned here.
	EXPECT_EQ(First(Ok(TEXT("find_blockout_matches"), R"({"actors": ["Cube"], "words": {"cube": "oak dining table"}})"))->GetArrayField(TEXT("candidates")).Num(), 4)
		<< "four of the six tables by default";
}

TEST_F(FBlockoutToolsTest, AReplacementFailsWholeOnAnUnknownActorElseEntryByEntryAndUndoesInOneStep)
{
	PlaceCube(TEXT("Table"), FTransform(FVector(0.0, 0.0, 50.0)));
	PlaceCube(TEXT("Chair"), FTransform(FVector(300.0, 0.0, 50.0)));
	// The good entry comes before the unknown actor. If entries were applied as they were read,
	// Table would already be gone when Ghost failed.
	const FTeskuEnvelope Unknown = Run(TEXT("replace_blockouts"),
		R"({"replacements": [{"actor": "Table", "asset_path": "/Engine/BasicShapes/Cylinder.Cylinder"}, {"actor": "Ghost", "asset_path": "/Engine/BasicShapes/Cylinder.Cylinder"}]})");
	EXPECT_EQ(Code(Unknown), "not_found");
	EXPECT_EQ(ActorsLabelled(TEXT("Table")), 1) << "nothing replaced";

	// One entry of each outcome: the first Table is replaced, the second is a repeat, and Chair
	// names no asset. The failures come back in request order, which the two indexed checks below
	// rely on.
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("replace_blockouts"),
		R"({"replacements": [{"actor": "Table", "asset_path": "/Engine/BasicShapes/Cylinder.Cylinder"}, {"actor": "Table", "asset_path": "/Engine/BasicShapes/Cube.Cube"}, {"actor": "Chair"}]})");
	ASSERT_EQ(Answer->GetArrayField(TEXT("replaced")).Num(), 1) << JsonText(Answer);
	const TArray<TSharedPtr<FJsonValue>> Failed = Answer->GetArrayField(TEXT("failed"));
	ASSERT_EQ(Failed.Num(), 2);
	EXPECT_EQ(Utf8(Failed[0]->AsObject()->GetStringField(TEXT("error"))), "it was chosen twice; the first choice is used.");
	EXPECT_EQ(Utf8(Failed[1]->AsObject()->GetStringField(TEXT("error"))), "say what goes there: an asset_id or an asset_path.");
	EXPECT_FALSE(Answer->GetBoolField(TEXT("fit_to_box")));
	// The replacement does not take over the old label, so a count of zero shows the blockout has
	// gone. Chair stays because only its own entry failed.
	EXPECT_EQ(ActorsLabelled(TEXT("Table")), 0);
	EXPECT_EQ(ActorsLabelled(TEXT("Chair")), 1);

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(ActorsLabelled(TEXT("Table")), 1) << "one undo brings the blockout back";
	// Undo has to remove the new actor as well as restore the old one, so the label reported in
	// the answer must no longer be found.
	EXPECT_EQ(ActorsLabelled(Answer->GetArrayField(TEXT("replaced"))[0]->AsObject()->GetStringField(TEXT("new_actor"))), 0);
}

TEST_F(FBlockoutToolsTest, AddBlockoutPlacesALabelledBoxThatOneUndoRemoves)
{
	// Only the depth is zero, which is enough to refuse the whole call before a box is spawned.
	const FTeskuEnvelope Flat = Run(TEXT("add_blockout"), R"({"description": "a rug", "size_m": [1, 0, 1]})");
	EXPECT_EQ(Code(Flat), "invalid_params");
	EXPECT_EQ(Message(Flat), "size_m is [width, depth, height] in metres, each above zero.");
	EXPECT_EQ(PlaceholdersInLevel(), 0);

	const TSharedPtr<FJsonObject> Added =
		Ok(TEXT("add_blockout"), R"({"description": "A worn leather Armchair", "size_m": [0.6, 0.6, 0.9], "location": [1, 2, 0]})");
	// The label drops the leading article, lowers the case and joins the words with underscores
	// after "Blockout_". The description is returned as typed.
	EXPECT_EQ(Utf8(Added->GetStringField(TEXT("name"))), "Blockout_worn_leather_armchair") << JsonText(Added);
	EXPECT_EQ(Utf8(Added->GetStringField(TEXT("description"))), "A worn leather Armchair");
	EXPECT_NE(JsonText(Added).find("\"size_m\":[0.6,0.6,0.9]"), std::string::npos) << JsonText(Added);
	EXPECT_EQ(Utf8(Added->GetStringField(TEXT("units"))), "m");
	ATeskuPlaceholder* Box = nullptr;
	// The count was zero before this call, so the last placeholder visited is the new box.
	for (TActorIterator<ATeskuPlaceholder> It(World()); It; ++It) { Box = *It; }
	ASSERT_NE(Box, nullptr);
	EXPECT_TRUE(Box->bHasBlockout || Box->IsBlockout());
	// Metres in the request become centimetres in the level: 0.6 gives 60 and 0.9 gives 90, and
	// likewise the location 1, 2, 0 gives 100, 200, 0.
	EXPECT_TRUE(Box->GetSize().Equals(FVector(60.0, 60.0, 90.0), 1e-6)) << Utf8(Box->GetSize().ToString());
	EXPECT_TRUE(Box->GetActorLocation().Equals(FVector(100.0, 200.0, 0.0), 1e-6)) << Utf8(Box->GetActorLocation().ToString());
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: add_blockout");

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(PlaceholdersInLevel(), 0);
	// A given label is used as it stands, space included, in place of one built from the
	// description.
	EXPECT_EQ(Utf8(Ok(TEXT("add_blockout"), R"({"description": "lamp", "size_m": [0.3, 0.3, 1.5], "label": "Lamp here"})")->GetStringField(TEXT("name"))), "Lamp here");
}

TEST_F(FBlockoutToolsTest, FindLikeActorSearchesTheWholeLibraryByItsPictureAndWords)
{
	EXPECT_EQ(Message(Run(TEXT("find_like_actor"))), "Select the actor to search by (or name it in actor).");
	PlaceCube(TEXT("Table 3"), FTransform(FVector(0.0, 0.0, 50.0)));
	// With no query given, the words come from the label: "Table 3" loses its number and becomes
	// "table", both in the query and in the picture's file name. The actor field keeps the full
	// label.
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("find_like_actor"), R"({"actor": "Table 3"})");
	EXPECT_TRUE(Answer->HasTypedField<EJson::String>(TEXT("job_id"))) << JsonText(Answer);
	EXPECT_TRUE(Answer->HasTypedField<EJson::Object>(TEXT("job")));
	const FString ImagePath = Answer->GetStringField(TEXT("image_path"));
	EXPECT_EQ(Utf8(FPaths::GetCleanFilename(ImagePath)), "like_table.png");
	EXPECT_TRUE(ImagePath.StartsWith(FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()))) << Utf8(ImagePath);
	EXPECT_TRUE(FPaths::FileExists(ImagePath));
	EXPECT_EQ(Utf8(Answer->GetStringField(TEXT("query"))), "table");
	EXPECT_EQ(Utf8(Answer->GetStringField(TEXT("actor"))), "Table 3");
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Answer->GetStringField(TEXT("job_id")));
	ASSERT_TRUE(Job.IsValid());
	// The command answers with a job while the search is still to finish, so the fake server's
	// requests are counted only once the job is finalized.
	ASSERT_TRUE(PumpUntil([&Job]() { return Job->bFinalized.load(); }));
	EXPECT_TRUE(FTeskuLibraryService::Get().IsFindWholeLibrary());
	const std::vector<FFakeRequest> Texts = Fake.Requests("POST", "/mcp/library/search/text");
	ASSERT_EQ(Texts.size(), 1u);
	// Compares raw JSON text, so the order of the kinds and the lack of spaces are part of the
	// check.
	EXPECT_NE(Texts[0].Body.find("\"kinds\":[\"MESH\",\"GENERATED_3D\"]"), std::string::npos) << Texts[0].Body;
	EXPECT_EQ(Fake.Requests("POST", "/mcp/library/search/image").size(), 1u);

	// An empty query searches by the picture alone.
	const TSharedPtr<FJsonObject> ByPicture = Ok(TEXT("find_like_actor"), R"({"actor": "Table 3", "query": ""})");
	EXPECT_EQ(Utf8(ByPicture->GetStringField(TEXT("query"))), "");
	const TSharedPtr<FTeskuJob> Second = FTeskuJobManager::Get().Find(ByPicture->GetStringField(TEXT("job_id")));
	ASSERT_TRUE(Second.IsValid());
	ASSERT_TRUE(PumpUntil([&Second]() { return Second->bFinalized.load(); }));
	// The counts run on from the first search: text stays at 1 while image rises from 1 to 2.
	EXPECT_EQ(Fake.Requests("POST", "/mcp/library/search/text").size(), 1u) << "no text search this time";
	EXPECT_EQ(Fake.Requests("POST", "/mcp/library/search/image").size(), 2u);
}

TEST_F(FBlockoutToolsTest, TheRelayMayCallNoneOfThem)
{
	// The actor named in the calls below really exists, so a refusal cannot be put down to a
	// missing actor.
	PlaceCube(TEXT("Table"), FTransform(FVector(0.0, 0.0, 50.0)));
	const char* const Calls[][2] = {
		{"find_blockout_matches", R"({"actors": ["Table"]})"},
		{"replace_blockouts", R"({"replacements": [{"actor": "Table"}]})"},
		{"add_blockout", R"({"description": "a rug", "size_m": [1, 1, 0.1]})"},
		{"find_like_actor", R"({"actor": "Table"})"},
	};
	for (const auto& Call : Calls)
	{
		// Kept in an FString because the converted buffer lives only to the end of its expression.
		const FString Name = UTF8_TO_TCHAR(Call[0]);
		const FTeskuEnvelope Refused = Run(*Name, Call[1], ETeskuScope::Remote);
		EXPECT_EQ(Code(Refused), "not_allowed_remotely") << Call[0];
		EXPECT_EQ(Refused.StatusCode, 403) << Call[0];
	}
	// Checked after all the calls: no box was added and Table is still there, so the refusals came
	// before any change to the level.
	EXPECT_EQ(PlaceholdersInLevel(), 0);
	EXPECT_EQ(ActorsLabelled(TEXT("Table")), 1);
}
