// The history file: its shape, how it is written and read back, and what happens to a file that
// cannot be used, and to the pictures of entries that fall off the end.
#include "HistoryTest.h"

#include <filesystem>
#include <fstream>

namespace
{
	// Sends prompts, finished runs and planted JSON through the history and checks the lists in
	// memory, the bytes on disk and the neighbouring files. WriteHistory and ReadNative go round
	// the history with standard streams, so a test can plant content the history would not write
	// itself and see exact bytes. The history reads its file at the first use after UseFolder. A
	// planted file must therefore be in place before Entries, Prompts or AddPrompt is called, and
	// a later one needs another UseFolder call to be noticed.
	class FHistoryFileTest : public FHistoryTestBase
	{
	protected:
		std::filesystem::path Native(const FString& Path) const { return std::filesystem::path(Path.ToUtf8()); }

		// Creates the folder first because an ofstream does not make missing directories. An
		// existing file is cut to nothing before the text goes in, and binary mode keeps its size
		// equal to Text.size(), which the moved-aside test compares.
		void WriteHistory(const std::string& Text) const
		{
			IFileManager::Get().MakeDirectory(*Folder, true);
			std::ofstream(Native(History().FilePath()), std::ios::binary) << Text;
		}

		std::string ReadNative(const FString& Path) const
		{
			// Binary mode keeps the carriage returns that the layout test searches for.
			std::ifstream In(Native(Path), std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
		}
	};
}

TEST_F(FHistoryFileTest, PromptListsKeepEachPromptOnceNewestFirst)
{
	History().AddPrompt(TEXT("create"), TEXT("an oak barrel"));
	History().AddPrompt(TEXT("create"), TEXT("a brass lamp"));
	// Trimmed and compared without case, this is the first prompt again, so it moves to the front
	// in its newest spelling instead of becoming a third item. The blank prompt after it adds
	// nothing.
	History().AddPrompt(TEXT("create"), TEXT("  AN OAK BARREL "));
	History().AddPrompt(TEXT("create"), TEXT("   "));
	History().AddPrompt(TEXT(""), TEXT("no list"));
	History().AddPrompt(TEXT("Retexture"), TEXT("rusty"));
	EXPECT_EQ(History().Prompts(TEXT("CREATE")), (TArray<FString>{TEXT("AN OAK BARREL"), TEXT("a brass lamp")}));
	EXPECT_EQ(History().Prompts(TEXT("retexture")), (TArray<FString>{TEXT("rusty")}));
	EXPECT_TRUE(History().Prompts(TEXT("none")).IsEmpty());

	for (int32 Index = 0; Index < 60; ++Index) { History().AddPrompt(TEXT("many"), FString::Printf(TEXT("prompt %d"), Index)); }
	const TArray<FString> Many = History().Prompts(TEXT("many"));
	ASSERT_EQ(Many.Num(), FTeskuHistory::MaxPrompts);
	EXPECT_EQ(Utf8(Many[0]), "prompt 59");
	// Prompts 0 to 59 went in and the oldest fall off: 59 down to 10 is 50 prompts, so this pins
	// the limit's value as well as its use.
	EXPECT_EQ(Utf8(Many.Last()), "prompt 10");
}

TEST_F(FHistoryFileTest, TheFileIsTabIndentedWithoutAByteOrderMarkAndReplacesAReadOnlyFile)
{
	History().AddPrompt(TEXT("create"), TEXT("an oak barrel"));
	// The replace option leaves owner read as the only permission, so the saves made by the run
	// below meet a file without write permission.
	std::filesystem::permissions(Native(History().FilePath()), std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
	int32 Changes = 0;
	const FDelegateHandle Handle = History().OnChanged.AddLambda([&Changes]() { ++Changes; });
	RunJob(TEXT("generate_image"), R"({"prompt": "a brass lamp"})", R"({"image_asset_id": "img-1"})");
	// The lambda refers to a local counter while the history is a singleton that outlives the
	// test, so the handler has to go before the function ends.
	History().OnChanged.Remove(Handle);
	EXPECT_EQ(Changes, 2) << "the prompt at the start and the entry at the end";

	const std::string Text = ReadNative(History().FilePath());
	ASSERT_FALSE(Text.empty());
	EXPECT_NE(Text.substr(0, 3), "\xEF\xBB\xBF");
	EXPECT_EQ(Text[0], '{');
	EXPECT_NE(Text.find("\n\t\"version\": 1"), std::string::npos) << Text;
	// Pins three things at once: the bracket stays on the key's line, lines end in CR LF, and the
	// newest prompt comes first.
	EXPECT_NE(Text.find("\n\t\t\"create\": [\r\n\t\t\t\"a brass lamp\""), std::string::npos) << Text;
	EXPECT_FALSE(std::filesystem::exists(Native(History().FilePath() + TEXT(".tmp"))));
	const TSharedPtr<FJsonObject> Root = Json(Text);
	ASSERT_TRUE(Root.IsValid());
	EXPECT_EQ(Root->GetArrayField(TEXT("entries")).Num(), 1);
}

TEST_F(FHistoryFileTest, EntriesAndPromptsReadBackAfterUseFolder)
{
	// With a price known, the image run gets credits, 3 for one image made, so that field takes
	// part in the round trip too.
	SetPrices(Json(R"({"execution_costs": {"image_generation": 3}})"));
	RunJob(TEXT("generate_image"), R"({"prompt": "a tin robot", "count": 1})", R"({"image_asset_id": "img-1", "label": "Robot", "made": 1})");
	RunJob(TEXT("image_material"), R"({"objects": ["Crate"]})", R"({"source_asset_id": "src", "material": "MI_Tin", "material_path": "/Game/M/MI_Tin"})");
	// Kept as text copies, because UseFolder makes the history read its file again and references
	// into the old list must not be relied on.
	const std::string Written = JsonText(History().Entries()[0].ToJson()) + JsonText(History().Entries()[1].ToJson());
	const TArray<FString> Prompts = History().Prompts(TEXT("create"));

	History().UseFolder(Folder);
	EXPECT_EQ(JsonText(History().Entries()[0].ToJson()) + JsonText(History().Entries()[1].ToJson()), Written);
	EXPECT_EQ(History().Prompts(TEXT("create")), Prompts);

	History().UseFolder(Project.Path() + TEXT("/Elsewhere"));
	EXPECT_EQ(History().Entries().Num(), 0);
}

TEST_F(FHistoryFileTest, FieldsReadLeniently)
{
	// The unknown version does not stop the read, and the bare number 3 among the entries is
	// skipped, so three elements give two entries.
	WriteHistory(R"({"version": 7, "entries": [{"id": "a", "credits": 12.7, "settings": [1], "when": "not a time"}, 3,)"
				 R"({"kind": "retexture", "when": "2026-12-15T03:31:18.123Z", "credits": "5", "settings": {"k": 1}}],)"
				 R"("prompts": {"create": ["x", 4, "x"], "bad": "nope"}})");
	ASSERT_EQ(History().Entries().Num(), 2);
	const FTeskuHistoryEntry& First = History().Entries()[0];
	// Fractions are cut off, not rounded: 12.7 becomes 12.
	EXPECT_EQ(First.Credits.Get(-1), 12);
	EXPECT_EQ(First.When, FDateTime(0));
	EXPECT_FALSE(First.Settings.IsValid());
	const FTeskuHistoryEntry& Second = History().Entries()[1];
	EXPECT_TRUE(Second.Id.IsEmpty());
	EXPECT_FALSE(Second.Credits.IsSet()) << "credits that are text are not read";
	EXPECT_EQ(Utf8(Second.When.ToIso8601()), "2026-12-15T03:31:18.123Z");
	EXPECT_EQ(JsonText(Second.Settings), R"({"k":1})");
	// A list from the file is taken as it stands: the number turns into text and the repeated "x"
	// stays, since duplicates are removed by AddPrompt and not by reading.
	EXPECT_EQ(History().Prompts(TEXT("create")), (TArray<FString>{TEXT("x"), TEXT("4"), TEXT("x")}));
	// Kind, time and status are written even when empty, while an empty prompt, missing settings
	// and the like are left out. The unreadable time comes back as the zero date.
	EXPECT_EQ(JsonText(First.ToJson()), R"({"id":"a","kind":"","when":"0001-01-01T00:00:00.000Z","status":"","credits":12})");
}

TEST_F(FHistoryFileTest, AnUnusableFileIsMovedAsideBeforeTheNextSave)
{
	struct FCase
	{
		const char* Name;
		std::string Text;
	};
	// The empty text stands for the oversized case, whose file is grown on disk below instead of
	// being held in memory here.
	const FCase Cases[] = {
		{"not JSON", "{\"entries\": ["},
		{"not an object", "[1, 2]"},
		{"too large", ""},
	};
	int32 Round = 0;
	for (const FCase& Case : Cases)
	{
		// Each case gets a folder of its own, Bad0 to Bad2, so no ".bad" file from an earlier
		// round is in the way.
		History().UseFolder(Project.Path() + FString::Printf(TEXT("/Bad%d"), Round++));
		// WriteHistory creates the directory named by Folder but writes to FilePath(), so Folder
		// has to follow the history to its new place.
		Folder = History().PicturesDir();
		WriteHistory(Case.Text);
		if (Case.Text.empty()) { std::filesystem::resize_file(Native(History().FilePath()), FTeskuHistory::MaxFileBytes + 1); }
		EXPECT_EQ(History().Entries().Num(), 0) << Case.Name;
		History().AddPrompt(TEXT("create"), TEXT("fresh"));
		const FString Aside = History().FilePath() + TEXT(".bad");
		EXPECT_TRUE(IFileManager::Get().FileExists(*Aside)) << Case.Name;
		// Equal sizes show that the old file was kept whole and not cut or rewritten.
		EXPECT_EQ(IFileManager::Get().FileSize(*Aside), Case.Text.empty() ? FTeskuHistory::MaxFileBytes + 1 : (int64)Case.Text.size()) << Case.Name;
		EXPECT_TRUE(Json(ReadNative(History().FilePath())).IsValid()) << Case.Name;
	}

	// A second bad file never replaces the first one moved aside.
	WriteHistory("garbage one");
	// Folder is still the last round's, where ".bad" is taken. Without this call the history would
	// go on with the list it holds and never look at the garbage.
	History().UseFolder(Folder);
	History().AddPrompt(TEXT("create"), TEXT("again"));
	EXPECT_EQ(ReadNative(History().FilePath() + TEXT(".bad2")), "garbage one");
	EXPECT_EQ(History().Prompts(TEXT("create")), (TArray<FString>{TEXT("again")}));
}

TEST_F(FHistoryFileTest, TheRunPastTheLimitDeletesOnlyTheOldestEntrysOwnPictures)
{
	IFileManager::Get().MakeDirectory(*Folder, true);
	// The sibling's path starts with the same characters as the history folder's, so a plain
	// prefix comparison without a separator would count its files as inside.
	const FString Sibling = Folder + TEXT("2");
	const auto Touch = [this](const FString& Path) { std::filesystem::create_directories(Native(FPaths::GetPath(Path))); std::ofstream(Native(Path)) << "x"; return Path; };
	const FString Own = Touch(Folder + TEXT("/old_before.png"));
	const FString OwnPicture = Touch(Folder + TEXT("/old_picture.jpg"));
	const FString Outside = Touch(Project.Path() + TEXT("/x.png"));
	const FString InSibling = Touch(Sibling + TEXT("/old_after.png"));
	const FString OtherId = Touch(Folder + TEXT("/keep_after.png"));
	std::filesystem::permissions(Native(Own), std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);

	std::string Entries;
	// Fills ids e0 to e198; the two "old" entries after them bring the file to one above the
	// limit.
	for (int32 Index = 0; Index < FTeskuHistory::MaxEntries - 1; ++Index)
	{
		Entries += "{\"id\": \"e" + std::to_string(Index) + "\", \"picture\": \"" + Utf8(OtherId) + "\"},";
	}
	// The "after" path begins with the history folder but its ".." leads out to x.png in the
	// project, which has to survive.
	Entries += "{\"id\": \"old\", \"before\": \"" + Utf8(Own) + "\", \"picture\": \"" + Utf8(OwnPicture) + "\", \"after\": \"" + Utf8(Folder) + "/../x.png\"},";
	// Neither picture here may go: one has the right name in the wrong folder, the other lies in
	// the right folder without the id in front and is still named by the entries that stay.
	Entries += "{\"id\": \"old\", \"after\": \"" + Utf8(InSibling) + "\", \"picture\": \"" + Utf8(OtherId) + "\"}";
	WriteHistory("{\"entries\": [" + Entries + "]}");
	ASSERT_EQ(History().Entries().Num(), FTeskuHistory::MaxEntries + 1) << "a hand-edited file keeps all its entries until the next run";

	RunJob(TEXT("generate_image"), R"({"prompt": "one more"})", R"({"image_asset_id": "img-1"})");
	ASSERT_EQ(History().Entries().Num(), FTeskuHistory::MaxEntries);
	// The new run goes in front, making 202 entries; cutting back to 200 drops both "old" ones and
	// leaves e198 last.
	EXPECT_EQ(Utf8(History().Entries().Last().Id), "e198");
	EXPECT_FALSE(IFileManager::Get().FileExists(*Own)) << "read-only, but the entry's own";
	EXPECT_FALSE(IFileManager::Get().FileExists(*OwnPicture));
	EXPECT_TRUE(IFileManager::Get().FileExists(*Outside));
	EXPECT_TRUE(IFileManager::Get().FileExists(*InSibling));
	EXPECT_TRUE(IFileManager::Get().FileExists(*OtherId));
}
