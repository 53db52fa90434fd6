// The batches folder: snapshots and journals as they are written and read back, compaction, what
// is skipped when reading, the folder's lock against other stores and other editors, the owner
// rule within one process, and the memory store's copies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "CrashInjectionFile.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Testing/LogCapture.h"
#include "Batch/TeskuBatchStoreTesting.h"
#include "Batch/TeskuJsonKeptCopy.h"
#include "TeskuJson.h"
#include "TempFolder.h"
#include "TestChildProcess.h"
#include <unistd.h>

using namespace BatchTest;

namespace
{
	// Both ids are sixteen lower-case hex digits, the form IsStorableId accepts. An id of another
	// form would be skipped on reading, so a test that used one would find no batch where it
	// expects one.
	const char* const BatchA = "00000000000000aa";
	const char* const BatchB = "00000000000000bb";

	/** A batch of Count items "<id>-0001"..., each with "value" 0, at version 1. */
	TSharedPtr<FJsonObject> MakeBatch(const std::string& Id, int32 Count)
	{
		// Items and Order are built side by side in the same loop, so the "order" array names
		// exactly the items that exist, in the order they were inserted.
		std::string Items;
		std::string Order;
		for (int32 Index = 1; Index <= Count; ++Index)
		{
			// The "-000" prefix gives four digits for positions 1 to 9 only. Change builds the
			// same name with "-000%d", so the two have to stay alike: position 2 of BatchA is
			// "00000000000000aa-0002" in both.
			const std::string ItemId = Id + "-000" + std::to_string(Index);
			Items += (Index > 1 ? "," : "") + std::string("\"") + ItemId + "\":{\"id\":\"" + ItemId + "\",\"state\":\"queued\",\"value\":0}";
			Order += (Index > 1 ? "," : "") + std::string("\"") + ItemId + "\"";
		}
		// Items carry no "version" field here; the batch alone starts at 1. An item gets its own
		// version the first time Change touches it, so the tests also cover items that have none.
		return Json("{\"id\":\"" + Id + "\",\"state\":\"active\",\"version\":1,\"items\":{" + Items + "},\"order\":[" + Order + "]}");
	}

	/** Changes one item as the engine would: the batch version up by one, stamped on the item. */
	TSharedPtr<FJsonObject> Change(const TSharedPtr<FJsonObject>& Batch, int32 Position, const TCHAR* State)
	{
		// The new version also becomes the item's "value", so two changes never leave an item with
		// the same content. On a fresh batch the first call gives version 2 and value 2, the
		// second gives 3 and 3.
		const double Version = Num(Batch, TEXT("version")) + 1;
		Batch->SetNumberField(TEXT("version"), Version);
		// The item is edited where it sits inside the batch, not in a copy, so after the call the
		// batch already holds the change that is then handed to SaveItem. Position must name an
		// item MakeBatch created.
		const TSharedPtr<FJsonObject> Item = Obj(Obj(Batch, TEXT("items")), *FString::Printf(TEXT("%s-000%d"), *Batch->GetStringField(TEXT("id")), Position));
		Item->SetStringField(TEXT("state"), State);
		Item->SetNumberField(TEXT("value"), Version);
		Item->SetNumberField(TEXT("version"), Version);
		return Item;
	}

	// Binary mode matters because the tests compare bytes, count line feeds and rewrite journals
	// holding zero bytes or UTF-16 text. A file that does not exist reads as an empty string.
	std::string ReadFile(const std::filesystem::path& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	}

	// Replaces the whole file without going through a store, so a live store knows nothing of it.
	// The stream closes on return, which puts the text in the file before the next read. The
	// folder must exist already, as a stream does not create one.
	void WriteFile(const std::filesystem::path& Path, const std::string& Text)
	{
		std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
		Out << Text;
	}

	// The names are sorted because a directory iterator gives them in no fixed order. With the
	// error code overload a folder that does not exist yields an empty list instead of an
	// exception, which the tests use to show that nothing was written yet.
	std::vector<std::string> FileNames(const std::filesystem::path& Folder)
	{
		std::vector<std::string> Names;
		std::error_code Ignored;
		for (const auto& Entry : std::filesystem::directory_iterator(Folder, Ignored)) { Names.push_back(Entry.path().filename().string()); }
		std::sort(Names.begin(), Names.end());
		return Names;
	}

	// GoogleTest builds a new fixture for each test, so no test sees another's folder. The
	// "batches" folder itself is not made here: the first write of a store makes it, and tests
	// that put files there earlier create it themselves.
	class FBatchStore : public testing::Test
	{
	protected:
		FTempFolder Temp;
		std::filesystem::path Folder() const { return Temp.Std() / "batches"; }
		FString FolderText() const { return Temp / TEXT("batches"); }

		// Reads through a newly made store, so the result comes from the files and not from what
		// the writing store remembers. That reader is then the newest store of the folder, and an
		// older one may no longer write; tests whose store still has writes to do use the static
		// ReadFolder instead.
		TArray<TSharedPtr<FJsonObject>> Reload(int32 CompactEvery = FTeskuBatchStore::DefaultCompactEvery) const
		{
			FTeskuBatchStore Reader(FolderText(), CompactEvery);
			return Reader.LoadAll();
		}
	};
}

TEST_F(FBatchStore, AnItemChangeIsOneJournalLineReplayedOverTheSnapshot)
{
	FTeskuBatchStore Store(FolderText());
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 2);
	EXPECT_TRUE(Store.Save(Batch));
	// Change has edited the batch by the time SaveItem runs, so batch and item both stand at
	// version 2 when the line is written.
	EXPECT_TRUE(Store.SaveItem(Batch, Change(Batch, 2, TEXT("running"))));
	// The expected list is in sorted order: ".journal" comes before ".json" because 'o' sorts
	// before 's'.
	EXPECT_EQ(FileNames(Folder()), std::vector<std::string>({std::string(BatchA) + ".journal", std::string(BatchA) + ".json"}));
	EXPECT_EQ(Store.JournalLineCount.load(), 1);
	EXPECT_EQ(Store.SnapshotCount.load(), 1);
	const std::string Journal = ReadFile(Folder() / (std::string(BatchA) + ".journal"));
	EXPECT_EQ(std::count(Journal.begin(), Journal.end(), '\n'), 1);
	// Searching backwards from position 0 can match only at the start, so this is a prefix test.
	// It pins the line's format: "meta" holds the batch's own changing fields without its id,
	// items or order, and the item follows whole.
	EXPECT_EQ(Journal.rfind("{\"meta\":{\"state\":\"active\",\"version\":2},\"item\":{", 0), 0u) << Journal;
	EXPECT_EQ(ReadFile(Folder() / (std::string(BatchA) + ".json")).back(), '}') << "a snapshot ends without a line break";

	const TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
	ASSERT_EQ(Loaded.Num(), 1);
	EXPECT_EQ(Num(Loaded[0], TEXT("version")), 2.0);
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0002")}), TEXT("state")), "running");
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0001")}), TEXT("state")), "queued");
	// Comparing the full text also checks the order of fields, which the single lookups above
	// would not notice.
	EXPECT_EQ(Text(Loaded[0]), Text(Batch));
}

// A line without its closing part must count as not written, and must not spoil the line that
// comes after it. The first half checks what is read back, the second half what a later append
// does.
TEST_F(FBatchStore, ALastLineCutShortIsSkippedAndTheNextAppendStartsOnANewLine)
{
	{
		// The inner scope ends this store before anything is read, as the end of the process
		// would.
		FTeskuBatchStore Store(FolderText());
		const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 2);
		Store.Save(Batch);
		Store.SaveItem(Batch, Change(Batch, 1, TEXT("running")));
		// What the next change would append, cut after 50 characters as a crash would leave it.
		const TSharedPtr<FJsonObject> Item = Change(Batch, 2, TEXT("failed"));
		// The line is built by hand because SaveItem would write it whole. Its first 30 characters
		// are the meta and the opening of the item, so a cut at 50 falls inside the item's id,
		// after fourteen of its sixteen digits.
		TSharedPtr<FJsonObject> Line = MakeShared<FJsonObject>();
		Line->SetObjectField(TEXT("meta"), Json("{\"version\":3}"));
		Line->SetObjectField(TEXT("item"), Item);
		// The cut text goes in without a line feed. A later line appended straight behind it would
		// join it into one unreadable line, and both would be lost.
		std::ofstream(Folder() / (std::string(BatchA) + ".journal"), std::ios::binary | std::ios::app) << Text(Line).substr(0, 50);
	}
	TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
	ASSERT_EQ(Loaded.Num(), 1);
	// Version 2 shows that the cut line is dropped as a whole: neither the version 3 in its meta
	// nor its item is applied.
	EXPECT_EQ(Num(Loaded[0], TEXT("version")), 2.0);
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0002")}), TEXT("state")), "queued");

	// The store that loaded it appends after a line feed of its own, so its line stays readable.
	FTeskuBatchStore Store(FolderText());
	// This store must load before it writes, since it goes on from a journal that another store
	// left with an unfinished last line.
	Loaded = Store.LoadAll();
	const TSharedPtr<FJsonObject> Batch = Loaded[0];
	EXPECT_TRUE(Store.SaveItem(Batch, Change(Batch, 2, TEXT("succeeded"))));
	Loaded = Reload();
	// The loaded batch stood at version 2, so this change is version 3 again, the number the lost
	// line carried. Reading it back shows that the new line was kept apart from the cut one.
	EXPECT_EQ(Num(Loaded[0], TEXT("version")), 3.0);
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0002")}), TEXT("state")), "succeeded");
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0001")}), TEXT("state")), "running");
}

// With CompactEvery at 5 the save is the first snapshot, changes 1 to 5 are lines, change 6 is a
// snapshot, 7 to 11 are lines and 12 is a snapshot again. That makes three snapshots and ten
// lines.
TEST_F(FBatchStore, AJournalIsFoldedIntoASnapshotEveryCompactEveryLines)
{
	FTeskuBatchStore Store(FolderText(), 5);
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 3);
	Store.Save(Batch);
	// The loop variable hides the function of the same name, hence the leading "::". The position
	// runs 2, 3, 1 and so on, so the folded journal holds lines for different items.
	for (int32 Change = 1; Change <= 12; ++Change) { EXPECT_TRUE(Store.SaveItem(Batch, ::Change(Batch, 1 + Change % 3, TEXT("running")))); }
	EXPECT_EQ(Store.SnapshotCount.load(), 3) << "the first save, then the sixth and the twelfth change";
	EXPECT_EQ(Store.JournalLineCount.load(), 10);
	// Folding deletes the journal rather than emptying it, so a missing file is the normal state
	// straight after a snapshot.
	EXPECT_FALSE(std::filesystem::exists(Folder() / (std::string(BatchA) + ".journal"))) << "the twelfth change left no line";
	const TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
	ASSERT_EQ(Loaded.Num(), 1);
	EXPECT_EQ(Text(Loaded[0]), Text(Batch));

	// A store that loads the folder counts the lines already there.
	FTeskuBatchStore Next(FolderText(), 5);
	const TSharedPtr<FJsonObject> Again = Next.LoadAll()[0];
	for (int32 Change = 0; Change < 5; ++Change) { Next.SaveItem(Again, ::Change(Again, 1, TEXT("held"))); }
	// The counters belong to the store object and count its own writes; loading a snapshot does
	// not raise them.
	EXPECT_EQ(Next.SnapshotCount.load(), 0);
	Next.SaveItem(Again, ::Change(Again, 1, TEXT("held")));
	EXPECT_EQ(Next.SnapshotCount.load(), 1);
}

// A journal line is replayed over a snapshot, so a line without one could not be read back. The
// first item change of an unknown batch is therefore stored as a whole snapshot, and no journal
// appears.
TEST_F(FBatchStore, AnItemChangeOfABatchWithoutASnapshotWritesOne)
{
	FTeskuBatchStore Store(FolderText());
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchB, 1);
	EXPECT_TRUE(Store.SaveItem(Batch, Change(Batch, 1, TEXT("running"))));
	EXPECT_EQ(Store.SnapshotCount.load(), 1);
	EXPECT_EQ(Store.JournalLineCount.load(), 0);
	EXPECT_EQ(FileNames(Folder()), std::vector<std::string>({std::string(BatchB) + ".json"}));
	// Null input is refused with false, whichever argument is null. The last call passes a valid
	// object as the item, so it can fail only because of the missing batch.
	EXPECT_FALSE(Store.Save(nullptr));
	EXPECT_FALSE(Store.SaveItem(Batch, nullptr));
	EXPECT_FALSE(Store.SaveItem(nullptr, Obj(Batch, TEXT("items"))));
}

TEST_F(FBatchStore, ReadingSkipsWhatIsNotABatchOfItsOwnId)
{
	{
		// The batch is left with a snapshot at version 1 and a journal line at version 2. The
		// version read back later tells whether the journal was found.
		FTeskuBatchStore Store(FolderText());
		const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 1);
		Store.Save(Batch);
		Store.SaveItem(Batch, Change(Batch, 1, TEXT("running")));
	}
	// A snapshot named unlike its id is read under its id, with the journal of that id.
	std::filesystem::rename(Folder() / (std::string(BatchA) + ".json"), Folder() / "renamed.json");
	// Version 99 is a marker: if the reader took temporaries for snapshots, the version checked
	// below would be 99 instead of 2.
	WriteFile(Folder() / ".00000000000000aa-ABCDEF.tmp", "{\"id\":\"00000000000000aa\",\"items\":{},\"version\":99}");
	WriteFile(Folder() / ".lock", "");
	// The same id in two files. Whichever is read first wins, and as both hold the same text the
	// result does not depend on the order in which the folder lists them.
	WriteFile(Folder() / "a-copy.json", ReadFile(Folder() / "renamed.json"));
	// An id is used to build file names, so one with path parts in it must never be accepted from
	// a file's content.
	WriteFile(Folder() / "bad-id.json", "{\"id\":\"../../escape\",\"items\":{}}");
	WriteFile(Folder() / "UPPER.json", "{\"id\":\"00000000000000AA\",\"items\":{}}");
	// The next files each fail in a different way: no items, an array at the top, an empty id, and
	// text that breaks off. One bad file must not stop the others from being read.
	WriteFile(Folder() / "no-items.json", "{\"id\":\"00000000000000cc\"}");
	WriteFile(Folder() / "array.json", "[1,2]");
	WriteFile(Folder() / "empty-id.json", "{\"id\":\"\",\"items\":{}}");
	WriteFile(Folder() / "cut.json", "{\"id\":\"00000000000000dd\",\"items\":{");
	// A directory whose name ends like a snapshot's. It must neither be read as a file nor end the
	// reading.
	std::filesystem::create_directories(Folder() / "folder.json");

	// The capture has to exist before the reading, as the messages about skipped files are logged
	// during it.
	FLogCapture Log;
	const TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
	ASSERT_EQ(Loaded.Num(), 1);
	EXPECT_EQ(Str(Loaded[0], TEXT("id")), BatchA);
	EXPECT_EQ(Num(Loaded[0], TEXT("version")), 2.0) << "replayed with the journal of its id";
	EXPECT_TRUE(Log.Contains(TEXT("a second time"))) << "the copy read after the first file of the id";
	EXPECT_TRUE(Log.Contains(TEXT("\"../../escape\", which is not one")));
	EXPECT_TRUE(Log.Contains(TEXT("\"00000000000000AA\", which is not one")));
	EXPECT_TRUE(std::filesystem::exists(Folder() / "bad-id.json")) << "nothing is removed";
}

// Each line carries the batch version it was written at, and a line older than the snapshot is
// passed over. Here the journal put back holds versions 2 and 3 while the snapshot stands at 5.
TEST_F(FBatchStore, JournalLinesOlderThanTheSnapshotDoNotSetItemsBack)
{
	FTeskuBatchStore Store(FolderText());
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 2);
	Store.Save(Batch);
	Store.SaveItem(Batch, Change(Batch, 1, TEXT("running")));
	Store.SaveItem(Batch, Change(Batch, 2, TEXT("running")));
	// The journal has to be read now, because the whole save below removes it.
	const std::string OldJournal = ReadFile(Folder() / (std::string(BatchA) + ".journal"));
	// These two changes reach the folder only through the snapshot, so no line on disk knows of
	// "succeeded" or "failed".
	Change(Batch, 1, TEXT("succeeded"));
	Change(Batch, 2, TEXT("failed"));
	Store.Save(Batch);
	// As a crash between the snapshot's move and the journal's delete leaves the folder.
	WriteFile(Folder() / (std::string(BatchA) + ".journal"), OldJournal);
	const TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
	ASSERT_EQ(Loaded.Num(), 1);
	// Had the old lines been replayed, the version would be 3 and both items would be "running"
	// again.
	EXPECT_EQ(Num(Loaded[0], TEXT("version")), 5.0);
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0001")}), TEXT("state")), "succeeded");
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0002")}), TEXT("state")), "failed");
}

// FFolderReader keeps what it learned between reads, while ReadFolder starts from nothing. After
// each step both read the same files and must agree, so a wrong shortcut in the reader shows up
// under the name of the step that caused it.
TEST_F(FBatchStore, AReaderThatReadsAgainAndAgainSeesWhatAWholeReadSeesAtEveryStep)
{
	FTeskuBatchStore Store(FolderText(), 4);
	const TSharedPtr<FJsonObject> A = MakeBatch(BatchA, 3);
	const TSharedPtr<FJsonObject> B = MakeBatch(BatchB, 2);
	const std::filesystem::path JournalA = Folder() / (std::string(BatchA) + ".journal");
	// Filled in an early step with the journal's first two lines, and written back many steps
	// later to play the crash after a snapshot's move.
	std::string OldJournal;
	// Appends behind the store's back, as another writer would. The store's own knowledge of the
	// journal's end is then out of date, which is part of what the later steps try.
	auto AppendRaw = [&](const std::string& Bytes) { std::ofstream(JournalA, std::ios::binary | std::ios::app) << Bytes; };
	// The steps build on the files left by the ones before them, so they can't be reordered or run
	// alone. Before the compaction step A's journal holds three lines; of that step's three
	// changes the first is the fourth line, the second folds the journal, and the third starts a
	// new one.
	const struct
	{
		const char* What;
		std::function<void()> Step;
	} Steps[] = {
		{"an empty folder", [] {}},
		{"a first snapshot", [&] { Store.Save(A); }},
		{"journal lines", [&] { Store.SaveItem(A, Change(A, 1, TEXT("running"))); Store.SaveItem(A, Change(A, 2, TEXT("running"))); }},
		{"one more line", [&] { OldJournal = ReadFile(JournalA); Store.SaveItem(A, Change(A, 3, TEXT("running"))); }},
		{"a second batch", [&] { Store.Save(B); Store.SaveItem(B, Change(B, 1, TEXT("failed"))); }},
		{"a compaction replacing the journal", [&] { for (int32 Round = 0; Round < 3; ++Round) { Store.SaveItem(A, Change(A, 1 + Round, TEXT("succeeded"))); } }},
		{"lines after the compaction", [&] { Store.SaveItem(A, Change(A, 2, TEXT("failed"))); }},
		{"a line already read changed", [&] { std::string Text = ReadFile(JournalA); Text[Text.rfind("failed")] = 'F'; WriteFile(JournalA, Text); }},
		{"a line cut short", [&] { AppendRaw("{\"meta\":{\"version\":" + std::to_string((int64)Num(A, TEXT("version"))) + "},\"item\":{\"id\":\"00000000000000aa-0001\""); }},
		{"the cut line made whole by another writer", [&] { AppendRaw(",\"state\":\"stopped\"}}"); }},
		{"a line after the cut one", [&] { Store.SaveItem(A, Change(A, 3, TEXT("failed"))); }},
		{"a whole line older than the batch", [&] { AppendRaw("{\"meta\":{\"version\":1},\"item\":{\"id\":\"00000000000000aa-0001\",\"state\":\"queued\"}}\n"); }},
		{"a zero byte in a line", [&] { AppendRaw(std::string("{}\0\n", 4)); }},
		{"a line after the zero byte, which a load never reads", [&] { Store.SaveItem(A, Change(A, 1, TEXT("cancelled"))); }},
		{"the journal left by a crash after a snapshot's move", [&] { Store.Save(A); WriteFile(JournalA, OldJournal); }},
		{"a journal in UTF-16", [&] { Change(A, 2, TEXT("paused")); Store.Save(A); WriteFile(JournalA, "\xFF\xFEx\n"); }},
		{"a line after it", [&]
			{
				// Version 1000 is far above what the batch reaches here, so a reader that took
				// this line for plain text would apply it, set the item to "held" and differ from
				// the whole read.
				std::string Line = "{\"meta\":{\"version\":1000},\"item\":{\"id\":\"00000000000000aa-0001\",\"state\":\"held\"}}\n";
				// An even size keeps the whole journal UTF-16 for a load.
				AppendRaw(Line.size() % 2 ? " " + Line : Line);
			}},
		{"a snapshot that is no batch", [&] { WriteFile(Folder() / (std::string(BatchB) + ".json"), "{\"id\":"); }},
		{"a copy of a snapshot under another name", [&] { WriteFile(Folder() / "0-copy.json", ReadFile(Folder() / (std::string(BatchA) + ".json"))); }},
		{"files removed", [&] { std::filesystem::remove(Folder() / "0-copy.json"); std::filesystem::remove(JournalA); }},
	};
	// Made once, outside the loop, so that it carries what it has read from step to step. A new
	// reader for each step would test nothing beyond a whole read.
	TeskuBatchStoreTesting::FFolderReader Reader(FolderText());
	for (const auto& Case : Steps)
	{
		Case.Step();
		// ReadFolder is used rather than Reload because the store has to go on writing, and a new
		// store on the folder would take that right from it.
		const TArray<TSharedPtr<FJsonObject>> Whole = FTeskuBatchStore::ReadFolder(FolderText());
		const TArray<TSharedPtr<FJsonObject>> Again = Reader.Read();
		// An assertion that ends the test, since the loop below indexes both arrays by the length
		// of one.
		ASSERT_EQ(Again.Num(), Whole.Num()) << Case.What;
		for (int32 Index = 0; Index < Whole.Num(); ++Index) { EXPECT_EQ(Text(Again[Index]), Text(Whole[Index])) << Case.What; }
	}
	EXPECT_GT(Store.SnapshotCount.load(), 3) << "the steps compacted the journal";
}

// A line is taken whole or not at all: when its item can't be applied, its meta is not applied
// either. A bad line does not end the replay, so the good one at the end still counts.
TEST_F(FBatchStore, ALineForAnUnknownItemOrWithoutOneIsSkippedWithItsMeta)
{
	FTeskuBatchStore Store(FolderText());
	Store.Save(MakeBatch(BatchA, 1));
	// The first two lines carry versions 7 and 8, above the snapshot's 1, so they are not skipped
	// for being old. The first names an item the batch lacks, the second has no item, and the
	// third is not JSON.
	WriteFile(Folder() / (std::string(BatchA) + ".journal"),
		"{\"meta\":{\"version\":7,\"state\":\"paused\"},\"item\":{\"id\":\"00000000000000aa-0009\"}}\n"
		"{\"meta\":{\"version\":8}}\n"
		"not json\n"
		"{\"meta\":{\"version\":2,\"state\":null,\"paused_reason\":\"x\"},\"item\":{\"id\":\"00000000000000aa-0001\",\"state\":\"held\"}}\n");
	const TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
	ASSERT_EQ(Loaded.Num(), 1);
	// The version comes from the last line. A 7 or 8 here would mean that the meta of a skipped
	// line was applied.
	EXPECT_EQ(Num(Loaded[0], TEXT("version")), 2.0);
	EXPECT_EQ(Str(Loaded[0], TEXT("state")), "active") << "a null meta value is not applied";
	EXPECT_EQ(Str(Loaded[0], TEXT("paused_reason")), "x");
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0001")}), TEXT("state")), "held");
	EXPECT_FALSE(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0009")}).IsValid()) << "a line never adds an item";
}

TEST_F(FBatchStore, TheFolderIsHeldByOneStoreUntilItLetsGo)
{
	// Held by pointer so that the test can end this store at a chosen moment, without calling
	// Release first.
	TUniquePtr<FTeskuBatchStore> First = MakeUnique<FTeskuBatchStore>(FolderText());
	// Making a store does not lock the folder; that takes a call to Acquire.
	EXPECT_FALSE(First->IsHeld());
	ASSERT_TRUE(First->Acquire().HasValue());
	EXPECT_TRUE(First->IsHeld());
	EXPECT_TRUE(First->Acquire().HasValue()) << "held already";

	// The same folder spelled with a slash at its end. The lock must also hold between two stores
	// of one process, not only between two editors.
	FTeskuBatchStore Second(FolderText() + TEXT("/"));
	const TValueOrError<void, FTeskuError> Refused = Second.Acquire();
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Code), "batches_elsewhere");
	EXPECT_EQ(Utf8(Refused.GetError().Message),
		"Another Unreal Editor is running the batches in " + Utf8(First->Folder()) + ". Batches run in one editor at a time; use that one.");
	EXPECT_FALSE(Second.IsHeld());

	// Ending a store lets go of its lock, so the one refused a moment ago can now take the folder.
	First.Reset();
	ASSERT_TRUE(Second.Acquire().HasValue());
	Second.Release();
	EXPECT_FALSE(Second.IsHeld());
	// The second store let go by calling Release while it still exists, the other way to free the
	// folder.
	FTeskuBatchStore Third(FolderText());
	EXPECT_TRUE(Third.Acquire().HasValue());
	// The lock file stays in place after use and is empty, so its presence alone says nothing
	// about whether the folder is held.
	EXPECT_EQ(std::filesystem::file_size(Folder() / ".lock"), 0u) << "nothing is written to the lock";
}

TEST_F(FBatchStore, AFolderThatCannotBeLockedIsRefusedRatherThanRunUnlocked)
{
	// "file" is a regular file, so the folder "file/batches" can't be created below it and there
	// is no place for a lock file.
	WriteFile(Temp.Std() / "file", "x");
	FTeskuBatchStore Store(Temp / TEXT("file/batches"));
	const TValueOrError<void, FTeskuError> Refused = Store.Acquire();
	ASSERT_TRUE(Refused.HasError());
	// The code is the same as for a folder held by another editor; the message is what tells the
	// two cases apart.
	EXPECT_EQ(Utf8(Refused.GetError().Code), "batches_elsewhere");
	EXPECT_NE(Utf8(Refused.GetError().Message).find("cannot be locked"), std::string::npos) << Utf8(Refused.GetError().Message);
}

TEST_F(FBatchStore, OrphanedTemporariesAreRemovedWhenTheFolderIsTaken)
{
	// The folder is made by hand since no store has written to it yet.
	std::filesystem::create_directories(Folder());
	WriteFile(Folder() / ".00000000000000aa-0123456789ABCDEF0123456789ABCDEF.tmp", "{");
	WriteFile(Folder() / "keep.txt", "x");
	FTeskuBatchStore Store(FolderText());
	ASSERT_TRUE(Store.Acquire().HasValue());
	// Of the two files put there, only the one named like a store's temporary is gone. The
	// unrelated file stays, and ".lock" is new from Acquire.
	EXPECT_EQ(FileNames(Folder()), std::vector<std::string>({".lock", "keep.txt"}));
}

// The child's half of the next test. The DISABLED_ prefix keeps GoogleTest from running it in a
// normal run, where the loop at its end would hang; the parent starts it by name in a process of
// its own.
TEST(TeskuBatchStoreProcesses, DISABLED_ChildHoldsTheBatchesFolder)
{
	// Ends at once when the test is run by hand with disabled tests switched on and no folder was
	// handed over.
	if (!FTestChildProcess::IsChild("TESKU_BATCH_FOLDER")) { return; }
	FTeskuBatchStore Store(FString(std::getenv("TESKU_BATCH_FOLDER")));
	FTestChildProcess::Report(Store.Acquire().HasValue() ? "held" : "refused");
	// pause returns after a handled signal, hence the loop. The child never releases the lock
	// itself, so it goes away only with the process, as in a crash.
	while (true) { pause(); }
}

TEST(TeskuBatchStoreProcesses, ASecondEditorIsRefusedUntilTheFirstEnds)
{
	FTempFolder Temp;
	FTestChildProcess Child;
	ASSERT_TRUE(Child.Start("TeskuBatchStoreProcesses.DISABLED_ChildHoldsTheBatchesFolder", {{"TESKU_BATCH_FOLDER", (Temp.Std() / "batches").string()}, {"TESKU_CHILD_HOME", (Temp.Std() / "child").string()}}));
	// The parent must wait for this line before it tries the lock, or it could take the folder
	// before the child does. If nothing arrives in time the comparison fails with "nothing"
	// instead of reading an empty optional.
	ASSERT_EQ(Child.ReadLine(20.0).value_or("nothing"), "held");
	FTeskuBatchStore Store(Temp / TEXT("batches"));
	const TValueOrError<void, FTeskuError> Refused = Store.Acquire();
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Code), "batches_elsewhere");
	EXPECT_NE(Utf8(Refused.GetError().Message).find("Another Unreal Editor"), std::string::npos);
	// Killing only asks for the end of the process. The wait makes sure that it is gone, and its
	// lock with it, before the folder is tried again.
	Child.Kill();
	Child.Wait();
	EXPECT_TRUE(Store.Acquire().HasValue()) << "a crashed editor never blocks the next one";
	EXPECT_EQ(std::filesystem::file_size(Temp.Std() / "batches" / ".lock"), 0u);
}

// Writing has a rule of its own beside the lock: within one process the last store made for a
// folder, or the last to acquire it, may write. Neither store holds the lock at first, and the
// older one is refused all the same.
TEST_F(FBatchStore, OnlyTheNewestStoreOfAFolderWritesInThisProcess)
{
	FTeskuBatchStore Older(FolderText());
	// The path is spelled differently on purpose. Ownership must go by the folder meant, not by
	// the text of its path.
	FTeskuBatchStore Newer(Temp / TEXT("x/../batches/"));
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 1);
	ASSERT_TRUE(Newer.Save(Batch));
	const std::string Before = ReadFile(Folder() / (std::string(BatchA) + ".json"));

	FLogCapture Log;
	EXPECT_FALSE(Older.Save(Batch));
	// The write is refused, but Change has already moved the batch to version 2. The older store's
	// later save therefore writes that version.
	EXPECT_FALSE(Older.SaveItem(Batch, Change(Batch, 1, TEXT("running"))));
	EXPECT_FALSE(Older.Save(Batch));
	// Both kinds of refused write are counted, two whole saves and one item change, while only the
	// first is logged.
	EXPECT_EQ(Older.RefusedWriteCount.load(), 3);
	EXPECT_EQ(Newer.RefusedWriteCount.load(), 0);
	EXPECT_EQ(ReadFile(Folder() / (std::string(BatchA) + ".json")), Before);
	EXPECT_EQ(FileNames(Folder()), std::vector<std::string>({std::string(BatchA) + ".json"}));
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1) << "the first refused write is logged, once";

	// Taking the folder makes a store its owner again.
	ASSERT_TRUE(Older.Acquire().HasValue());
	EXPECT_TRUE(Older.Save(Batch));
	EXPECT_FALSE(Newer.Save(Batch));

	// A write prepared while it owned the folder, finished after a newer store took it: nothing is written.
	const TSharedRef<ITeskuBatchStore::FWrite> Prepared = Older.Prepare(Batch, Change(Batch, 1, TEXT("failed")));
	const std::string Owned = ReadFile(Folder() / (std::string(BatchA) + ".json"));
	// Making the store is enough to move the right to write, even though the older one still holds
	// the lock. Ownership is thus checked when a write is finished, not only when it is prepared.
	FTeskuBatchStore Newest(FolderText());
	EXPECT_FALSE(Older.Finish(Prepared));
	// A refused write still counts as done, so it does not stay in the queue waiting to be
	// written.
	EXPECT_TRUE(Prepared->bDone);
	EXPECT_EQ(ReadFile(Folder() / (std::string(BatchA) + ".json")), Owned);
	EXPECT_FALSE(std::filesystem::exists(Folder() / (std::string(BatchA) + ".journal"))) << "no journal line either";
}

TEST_F(FBatchStore, AFailedWriteIsFollowedByAWholeSnapshot)
{
	FTeskuBatchStore Store(FolderText());
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 2);
	ASSERT_TRUE(Store.Save(Batch));
	// Stands in front of the real file layer and can be told to fail a chosen operation. The first
	// save runs before it is in place, so the batch has a sound snapshot to begin with.
	FCrashInjectionFile Injected(FPlatformFileManager::Get().GetPlatformFile());
	// Declared after the injected layer, so it is destroyed first and does not outlive the object
	// it refers to.
	FScopedPlatformFile Scope(Injected);

	// A failed append falls back to a snapshot at once.
	FLogCapture Log;
	// Limited to paths with ".journal", so the append fails while the snapshot that replaces it
	// can still be written. The save therefore reports success.
	Injected.Arm(ECrashPoint::Write, 1, ECrashAction::Fail, 10, TEXT(".journal"));
	EXPECT_TRUE(Store.SaveItem(Batch, Change(Batch, 1, TEXT("running"))));
	EXPECT_TRUE(Log.Contains(TEXT("could not append to its journal; writing a snapshot instead.")));
	EXPECT_EQ(Store.SnapshotCount.load(), 2);

	// When both fail the change is not acknowledged, and the next write is a snapshot with it.
	Injected.Arm(ECrashPoint::Write, 1, ECrashAction::Fail, 0, TEXT("batches"), true);
	// Now the snapshot fails too, so the caller gets false. The change stays in the batch in
	// memory, at version 3, without being on disk.
	EXPECT_FALSE(Store.SaveItem(Batch, Change(Batch, 2, TEXT("running"))));
	EXPECT_TRUE(Log.Contains(TEXT("could not write its snapshot in ")));
	Injected.Disarm();
	// After a failure the store writes the whole batch even for a single item. A line for item 1
	// alone would leave the lost change of item 2 missing for good.
	EXPECT_TRUE(Store.SaveItem(Batch, Change(Batch, 1, TEXT("succeeded"))));
	EXPECT_EQ(Store.SnapshotCount.load(), 3);
	const TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
	// Item 2 was never saved successfully by itself; it is "running" here only because the last
	// snapshot carried it along.
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0002")}), TEXT("state")), "running");
	EXPECT_EQ(Text(Loaded[0]), Text(Batch));
	EXPECT_EQ(FileNames(Folder()), std::vector<std::string>({std::string(BatchA) + ".json"})) << "no temporary is left";
}

// Prepare fixes the content and the place in the order, Finish does the writing. Finishing a write
// first writes the batch's earlier ones still open, so the files come out the same whichever order
// the finishes come in.
TEST_F(FBatchStore, PreparedWritesAreStoredInTheOrderTheyWerePreparedWhoeverFinishesThemAndWhen)
{
	struct FCase
	{
		const char* Name;
		/** The order in which the four prepared writes are finished; empty: each on its own thread, all at once. */
		std::vector<int32> FinishOrder;
	};
	const TArray<FCase> Cases = {
		{"in order", {0, 1, 2, 3}},
		{"the last first", {3, 0, 1, 2}},
		{"the later snapshot before the earlier one", {2, 0, 3, 1}},
		{"each on its own thread at once", {}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::error_code Ignored;
		// Each case starts with no folder and a new store, so the counts checked at its end are
		// its own.
		std::filesystem::remove_all(Folder(), Ignored);
		FTeskuBatchStore Store(FolderText());
		const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 3);
		// Each write takes the batch as it is when prepared: a snapshot, a line, a snapshot, a line.
		TArray<TSharedRef<ITeskuBatchStore::FWrite>> Writes;
		// A null item asks for a whole snapshot; an item asks for a line if the batch has a
		// snapshot to build on.
		Writes.Add(Store.Prepare(Batch, nullptr));
		Writes.Add(Store.Prepare(Batch, Change(Batch, 1, TEXT("running"))));
		// Version 3 has no write of its own; it reaches the folder through the second snapshot.
		Change(Batch, 2, TEXT("running"));
		Writes.Add(Store.Prepare(Batch, nullptr));
		// Kept for the case that finishes this snapshot first, where the folder must then hold
		// exactly this text.
		const std::string AtSecondSnapshot = Text(Batch);
		Writes.Add(Store.Prepare(Batch, Change(Batch, 3, TEXT("succeeded"))));
		// Version 5, made after the last Prepare. It must not show up in the result, which proves
		// that Prepare takes the content and Finish does not look at the batch again.
		Change(Batch, 1, TEXT("failed"));
		EXPECT_EQ(Writes[0]->bSnapshot, true);
		EXPECT_EQ(Writes[1]->bSnapshot, false) << "a snapshot still to be written counts as there";
		EXPECT_TRUE(FileNames(Folder()).empty()) << "preparing touches no file";

		if (Case.FinishOrder.empty())
		{
			TArray<std::thread> Threads;
			std::atomic<int32> Stored{0};
			// Write is captured by value, so each thread keeps its own reference and does not
			// depend on the loop variable. A thread whose write was already stored by another
			// still gets true, so the sum is 4.
			for (const TSharedRef<ITeskuBatchStore::FWrite>& Write : Writes) { Threads.Emplace([&Store, &Stored, Write] { Stored += Store.Finish(Write) ? 1 : 0; }); }
			for (std::thread& Thread : Threads) { Thread.join(); }
			EXPECT_EQ(Stored.load(), 4);
		}
		else
		{
			// With the order 2, 0, 3, 1 this first call stores writes 0, 1 and 2 and leaves 3
			// open. With 3 first it stores all four.
			EXPECT_TRUE(Store.Finish(Writes[Case.FinishOrder[0]]));
			for (int32 Index = 0; Index <= Case.FinishOrder[0]; ++Index) { EXPECT_TRUE(Writes[Index]->bDone) << "the earlier writes of the batch went first"; }
			for (int32 Index = Case.FinishOrder[0] + 1; Index < 4; ++Index) { EXPECT_FALSE(Writes[Index]->bDone) << "a later write waits for its own finish"; }
			if (Case.FinishOrder[0] == 2)
			{
				// Read without making a store, because the last write is still to be finished by
				// this one.
				const TArray<TSharedPtr<FJsonObject>> AtSnapshot = FTeskuBatchStore::ReadFolder(FolderText());
				ASSERT_EQ(AtSnapshot.Num(), 1);
				EXPECT_EQ(Text(AtSnapshot[0]), AtSecondSnapshot) << "finishing the earlier snapshot later does not write it over the later one";
			}
			// Finishing a write that is already done returns true and writes nothing more; the
			// counts below would exceed two otherwise.
			for (size_t Step = 1; Step < Case.FinishOrder.size(); ++Step) { EXPECT_TRUE(Store.Finish(Writes[Case.FinishOrder[Step]])); }
		}
		EXPECT_EQ(Store.SnapshotCount.load(), 2);
		EXPECT_EQ(Store.JournalLineCount.load(), 2) << "one line before the second snapshot, one after it";

		// What is stored is the batch as the last write took it; the change after it is not.
		const TArray<TSharedPtr<FJsonObject>> Loaded = Reload();
		ASSERT_EQ(Loaded.Num(), 1);
		// Version 4 belongs to the last prepared write. A 5 here, or a "failed" first item below,
		// would mean that the later change had slipped in.
		EXPECT_EQ(Num(Loaded[0], TEXT("version")), 4.0);
		EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0001")}), TEXT("state")), "running");
		EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0002")}), TEXT("state")), "running");
		EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), TEXT("00000000000000aa-0003")}), TEXT("state")), "succeeded");
	}
}

// Compares the snapshot's bytes with the batch written out afresh after each step. Text carried
// over from an earlier snapshot would show here as soon as it was out of date, wrong in its order
// of fields or wrongly escaped.
TEST_F(FBatchStore, ASnapshotIsTheBatchsTextHoweverItsItemsChangedSinceTheLastOne)
{
	// Names and text JSON must escape, an entry that is not an item object, and items changed through
	// lines, in whole saves, replaced whole or with a field taken out and put back elsewhere.
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 3);
	// The live object inside the batch, not a copy, so the steps below change the batch through
	// it.
	const TSharedPtr<FJsonObject> Items = Obj(Batch, TEXT("items"));
	Items->SetObjectField(TEXT("00000000000000aa-0003"), Json("{\"id\":\"00000000000000aa-0003\",\"state\":\"queued\",\"value\":0,\"note\":\"say \\\"hi\\\"\\n\\u00e9\\u2028\\\\\",\"version\":1}"));
	Items->SetStringField(TEXT("odd \"name\"\\"), TEXT("not an item"));
	Items->SetField(TEXT("empty"), MakeShared<FJsonValueNull>());
	Batch->SetArrayField(TEXT("events"), {MakeShared<FJsonValueObject>(Json("{\"kind\":\"batch_created\",\"detail\":\"\\t3 items\"}"))});

	// Folds after three lines, so the four item changes of the second step end in a snapshot and
	// the file can be compared without a whole save.
	FTeskuBatchStore Store(FolderText(), 3);
	const std::filesystem::path Snapshot = Folder() / (std::string(BatchA) + ".json");
	auto ExpectSnapshotIsTheBatch = [&](const char* Step)
	{
		EXPECT_EQ(ReadFile(Snapshot), Text(Batch)) << Step;
	};
	struct FStep
	{
		const char* Name;
		TFunction<void()> Change;
		/** Written as a whole snapshot (else as item changes until the journal is folded). */
		bool bWhole;
	};
	const TArray<FStep> Steps = {
		{"the first save", [] {}, true},
		{"four item changes, the fourth folding the journal", [&]
			{
				// The positions run 1, 2, 3, 1. The first three changes are lines and the fourth
				// is the snapshot, which has to contain all four.
				for (int32 Index = 0; Index < 4; ++Index) { EXPECT_TRUE(Store.SaveItem(Batch, Change(Batch, 1 + Index % 3, TEXT("running")))); }
			}, false},
		{"a whole save after a change of one item and of the batch", [&]
			{
				Change(Batch, 2, TEXT("succeeded"));
				// The batch's state changes without a version of its own, so it must be taken from
				// the batch at each save.
				Batch->SetStringField(TEXT("state"), TEXT("paused"));
			}, true},
		{"an item replaced by a copy with its version value", [&]
			{
				// The copy has the same version value as the item it replaces, but then a
				// different state. Comparing versions alone would take it for unchanged.
				Items->SetObjectField(TEXT("00000000000000aa-0001"), FTeskuJson::DeepCopy(Obj(Items, TEXT("00000000000000aa-0001"))));
				Obj(Items, TEXT("00000000000000aa-0001"))->SetStringField(TEXT("state"), TEXT("copied"));
			}, true},
		{"a field of an item taken out and put back at its end", [&]
			{
				const TSharedPtr<FJsonObject> Item = Change(Batch, 3, TEXT("held"));
				// The very same value is put back, so nothing but the position of "state" has
				// changed, apart from the new "late" field before it. The text must follow the new
				// order.
				const TSharedPtr<FJsonValue> State = Item->TryGetField(TEXT("state"));
				Item->RemoveField(TEXT("state"));
				Item->SetNumberField(TEXT("late"), 1.5);
				Item->SetField(TEXT("state"), State);
			}, true},
		{"an item added", [&]
			{
				Items->SetObjectField(TEXT("00000000000000aa-0004"), Json("{\"id\":\"00000000000000aa-0004\",\"state\":\"queued\",\"version\":7}"));
			}, true},
	};
	for (const FStep& Step : Steps)
	{
		Step.Change();
		if (Step.bWhole) { EXPECT_TRUE(Store.Save(Batch)) << Step.Name; }
		ExpectSnapshotIsTheBatch(Step.Name);
	}
	// Five steps save the whole batch and one folds the journal, which makes six.
	EXPECT_EQ(Store.SnapshotCount.load(), 6);
}

// A version tells a store what changed, but code may also edit an item without raising it. Saving
// that item, or calling ItemChanged before a whole save, must then be enough, and both kinds of
// store are held to the same rule.
TEST_F(FBatchStore, AnItemChangedWithoutANewVersionIsStoredAsItIsOnBothStores)
{
	// What each store holds of the batch after the step, read back.
	FTeskuMemoryBatchStore Memory;
	// The high limit keeps the journal from being folded, so the item changes are read back from
	// lines.
	FTeskuBatchStore Files(FolderText(), 100);
	struct FStore
	{
		const char* Name;
		ITeskuBatchStore* Store;
		TFunction<TSharedPtr<FJsonObject>()> Held;
	};
	const TArray<FStore> Stores = {
		{"memory", &Memory, [&Memory] { return FTeskuJson::DeepCopy(Memory.Stored(TEXT("00000000000000aa"))); }},
		{"folder", &Files, [this] { return FTeskuBatchStore::ReadFolder(FolderText())[0]; }},
	};
	for (const FStore& Each : Stores)
	{
		const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 3);
		const TSharedPtr<FJsonObject> Items = Obj(Batch, TEXT("items"));
		ASSERT_TRUE(Each.Store->Save(Batch)) << Each.Name;
		const TSharedPtr<FJsonObject> First = Change(Batch, 1, TEXT("running"));
		ASSERT_TRUE(Each.Store->SaveItem(Batch, First)) << Each.Name;

		// The item saved is the change, whatever its version says.
		First->SetNumberField(TEXT("polls"), 1);
		// The second line has the same version, 2, as the first. Replay must accept a line whose
		// version equals the one reached and pass over only older ones, or "polls" would be lost.
		EXPECT_TRUE(Each.Store->SaveItem(Batch, First)) << Each.Name;
		EXPECT_EQ(Text(Each.Held()), Text(Batch)) << Each.Name << ": a line of an item changed in place";

		// Told of the change, the next whole save holds it; the items that did not change are as they were.
		First->SetNumberField(TEXT("polls"), 2);
		// This item never went through Change and has no version at all, so the call below is the
		// only sign that it changed.
		Obj(Items, TEXT("00000000000000aa-0002"))->SetStringField(TEXT("reason"), TEXT("changed with no save"));
		Each.Store->ItemChanged(BatchA, TEXT("00000000000000aa-0001"));
		Each.Store->ItemChanged(BatchA, TEXT("00000000000000aa-0002"));
		EXPECT_TRUE(Each.Store->Save(Batch)) << Each.Name;
		EXPECT_EQ(Text(Each.Held()), Text(Batch)) << Each.Name << ": a whole save after items changed in place";
		// A change that raises the version needs no call to ItemChanged before the save.
		Change(Batch, 3, TEXT("succeeded"));
		EXPECT_TRUE(Each.Store->Save(Batch)) << Each.Name;
		EXPECT_EQ(Text(Each.Held()), Text(Batch)) << Each.Name << ": a whole save after a change with a new version";
	}
}

// Writing a large batch as text takes time, and other threads should be able to use the engine
// meanwhile. The test stops the store just before the text is made, changes an item from another
// thread, and checks that the snapshot still holds the earlier state.
TEST_F(FBatchStore, ASnapshotsTextIsMadeWithTheEngineLockLetGoAndHoldsTheBatchAsItWasWhenTaken)
{
	TSharedRef<FScriptedOperations> Operations = MakeShared<FScriptedOperations>();
	FTeskuBatchEngine Engine(Operations, MakeShared<FTeskuBatchStore>(FolderText()), FTeskuBatchEngineOptions::Fast());
	// Without the scheduler the engine starts no work by itself, so the pause and the other
	// thread's change are what moves the batch.
	FTeskuBatchEngineTesting::RunWithoutScheduler(Engine);
	const FString BatchId = BatchIdOf(Engine.SubmitBatch(Request(3)));
	ASSERT_FALSE(BatchId.IsEmpty());

	// The pause's snapshot is held before its text is made; meanwhile another thread changes an item.
	std::string AsTaken;
	bool bLockFree = false;
	std::thread Changer;
	std::promise<void> Changed;
	// Counts the calls of the hook. It is set after the batch was submitted, so the first snapshot
	// it sees is the pause's.
	int32 Held = 0;
	TeskuBatchStoreTesting::SetBeforeSnapshotText([&](const FString& Id)
	{
		// Acts on the first call only; a second start would assign to a thread that is still
		// joinable, which ends the program.
		if (Held++ > 0 || Id != BatchId) { return; }
		// Taken before the other thread starts, so it is the batch exactly as the pause left it.
		AsTaken = Text(FTeskuBatchEngineTesting::Batch(Engine, BatchId));
		bLockFree = FTeskuBatchEngineTesting::IsLockFreeForOthers(Engine);
		// The change needs a thread of its own: it must be able to get the engine lock while the
		// pausing thread is still inside its save.
		Changer = std::thread([&]
			{
				FTeskuBatchEngineTesting::ChangeItem(Engine, BatchId, ItemId(BatchId, 1), [&Changed](const TSharedPtr<FJsonObject>& Item)
					{
						Item->SetStringField(TEXT("reason"), TEXT("changed while the snapshot was written"));
						Changed.set_value();
					});
			});
		// Waits for the change itself, not for the end of the thread, whose own write comes after
		// this snapshot in the batch's order. The time limit turns a lock still held into a failed
		// test instead of a hang.
		EXPECT_EQ(Changed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the change waited for the snapshot";
	});
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Paused = Engine.Control(BatchId, TEXT("pause"), {});
	// The hook refers to local variables, so it has to be taken out before they go.
	TeskuBatchStoreTesting::SetBeforeSnapshotText(nullptr);
	// Joined before the assertion, since leaving the test with a joinable thread would end the
	// whole program. If the hook never ran there is no thread to join.
	if (Changer.joinable()) { Changer.join(); }
	ASSERT_TRUE(Paused.HasValue());
	EXPECT_EQ(Held, 1);
	EXPECT_TRUE(bLockFree) << "the engine lock is let go before the snapshot's text is made";

	// The snapshot holds the batch as the pause took it; the change follows it in the journal.
	EXPECT_EQ(ReadFile(Folder() / (Utf8(BatchId) + ".json")), AsTaken);
	EXPECT_EQ(Str(Path(Json(AsTaken), {TEXT("items"), *ItemId(BatchId, 1)}), TEXT("reason")), "");
	const TArray<TSharedPtr<FJsonObject>> Loaded = FTeskuBatchStore::ReadFolder(FolderText());
	ASSERT_EQ(Loaded.Num(), 1);
	EXPECT_EQ(Str(Loaded[0], TEXT("state")), "paused");
	EXPECT_EQ(Str(Path(Loaded[0], {TEXT("items"), *ItemId(BatchId, 1)}), TEXT("reason")), "changed while the snapshot was written");
	// Snapshot and journal together give the batch as the engine has it now, so the change was
	// neither lost nor stored ahead of the snapshot.
	EXPECT_EQ(Text(Loaded[0]), Text(FTeskuBatchEngineTesting::Batch(Engine, BatchId)));
	Engine.Stop(true);
}

TEST(TeskuBatchStoreText, TextOfRecordsAndBack)
{
	EXPECT_EQ(Utf8(FTeskuBatchStore::ToText(nullptr)), "{}");
	EXPECT_EQ(Utf8(FTeskuBatchStore::ToText(Json("{\"b\":1.5,\"a\":[true,null,\"x\"]}"))), "{\"b\":1.5,\"a\":[true,null,\"x\"]}");
	// Text is accepted only if it is exactly one JSON object. Refused are nothing, a cut object,
	// an array, a number, and an object with more text behind it.
	for (const TCHAR* Text : {TEXT(""), TEXT("{\"id\":"), TEXT("[1]"), TEXT("3"), TEXT("{} x")}) { EXPECT_FALSE(FTeskuBatchStore::FromText(Text).IsValid()) << Utf8(Text); }
	EXPECT_TRUE(FTeskuBatchStore::FromText(TEXT("{}")).IsValid());
	EXPECT_TRUE(FTeskuBatchStore::IsStorableId(TEXT("0123456789abcdef")));
	// In turn: upper-case digits, one character too few, one too many, path parts, and an empty
	// id.
	for (const TCHAR* Id : {TEXT("0123456789ABCDEF"), TEXT("0123456789abcde"), TEXT("0123456789abcdef0"), TEXT("../../x/../abcdef"), TEXT("")})
	{
		EXPECT_FALSE(FTeskuBatchStore::IsStorableId(Id)) << Utf8(Id);
	}
	EXPECT_EQ(Utf8(FTeskuBatchStore::Subdir()), "batches");
	EXPECT_EQ(Utf8(FTeskuBatchStore::DefaultFolder()), Utf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Tesku/batches"))));
}

TEST(TeskuMemoryBatchStore, KeepsCopiesThatNothingOutsideChanges)
{
	FTeskuMemoryBatchStore Store;
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 2);
	// This first write goes through SaveItem, yet it counts neither as an item save nor as a whole
	// save, so the counters below start from zero.
	EXPECT_TRUE(Store.SaveItem(Batch, Obj(Obj(Batch, TEXT("items")), TEXT("00000000000000aa-0001")))) << "a batch it does not hold is stored whole";
	EXPECT_EQ(Store.ItemSaveCount.load(), 0);
	EXPECT_EQ(Store.SaveCount.load(), 0);
	EXPECT_EQ(Text(Store.Stored(TEXT("00000000000000aa"))), Text(Batch));

	Store.Save(Batch);
	// Edited after the save, so a store that kept the caller's object would now show the new
	// state.
	Batch->SetStringField(TEXT("state"), TEXT("changed later"));
	EXPECT_EQ(Str(Store.LoadAll()[0], TEXT("state")), "active");
	EXPECT_EQ(Store.SaveCount.load(), 1);

	const TSharedPtr<FJsonObject> Item = Change(Batch, 2, TEXT("running"));
	Batch->SetStringField(TEXT("paused_reason"), TEXT("r"));
	// Saving an item also brings over the batch's own fields, here "state", "paused_reason" and
	// "version", as a journal line's meta does for the folder.
	EXPECT_TRUE(Store.SaveItem(Batch, Item));
	EXPECT_EQ(Store.ItemSaveCount.load(), 1);
	// Again a change after the save; the stored item must still read "running".
	Item->SetStringField(TEXT("state"), TEXT("after"));
	const TSharedPtr<FJsonObject> Stored = Store.Stored(TEXT("00000000000000aa"));
	EXPECT_EQ(Str(Path(Stored, {TEXT("items"), TEXT("00000000000000aa-0002")}), TEXT("state")), "running");
	EXPECT_EQ(Str(Stored, TEXT("state")), "changed later");
	EXPECT_EQ(Str(Stored, TEXT("paused_reason")), "r");
	EXPECT_EQ(Num(Stored, TEXT("version")), 2.0);

	TArray<TSharedPtr<FJsonObject>> Loaded = Store.LoadAll();
	// What LoadAll hands out is the caller's to change. The stored batch must not follow.
	Loaded[0]->SetStringField(TEXT("state"), TEXT("caller's"));
	EXPECT_EQ(Str(Store.Stored(TEXT("00000000000000aa")), TEXT("state")), "changed later");
	EXPECT_FALSE(Store.Stored(TEXT("none")).IsValid());
	EXPECT_TRUE(Store.Acquire().HasValue());
}

TEST(TeskuMemoryBatchStore, AWholeSaveHoldsTheBatchAsItIsHoweverItChangedSinceTheLastSave)
{
	// A whole save changes the stored copy in place while the batch keeps its fields and items in
	// order, and makes it again otherwise: either way the copy is the batch as saved, and what the
	// batch changes afterwards without a save is not in it.
	FTeskuMemoryBatchStore Store;
	const TSharedPtr<FJsonObject> Batch = MakeBatch(BatchA, 3);
	Batch->SetObjectField(TEXT("context"), Json("{\"scene\":\"s1\",\"tags\":[\"a\"]}"));
	Batch->SetStringField(TEXT("name"), TEXT("first"));
	// Looks the items up again on each call, because a later step replaces the whole "items"
	// object and a kept pointer would still refer to the old one.
	auto Items = [&Batch] { return Obj(Batch, TEXT("items")); };
	auto ItemOf = [&Items](int32 Position) { return Obj(Items(), *FString::Printf(TEXT("00000000000000aa-000%d"), Position)); };
	// How the loop stores a step: the batch whole, only the item the step returns, or not at all.
	enum class ESave { Whole, Item, None };
	struct FStep
	{
		const char* Name;
		TFunction<TSharedPtr<FJsonObject>()> Change;
		ESave Save;
	};
	const TArray<FStep> Steps = {
		{"the first save", [] { return nullptr; }, ESave::Whole},
		{"a whole save with nothing changed", [] { return nullptr; }, ESave::Whole},
		{"an item change saved alone", [&] { return Change(Batch, 1, TEXT("running")); }, ESave::Item},
		{"a whole save after a change of an item and of the batch", [&]
			{
				Change(Batch, 2, TEXT("succeeded"));
				Batch->SetStringField(TEXT("state"), TEXT("paused"));
				return nullptr;
			}, ESave::Whole},
		{"changes in place that nobody saves", [&]
			{
				ItemOf(3)->SetStringField(TEXT("reason"), TEXT("not told"));
				// Neither change is saved, so the stored copy has to keep its old text although
				// the batch has moved on. This also shows that nested objects are not shared with
				// the batch.
				Obj(Batch, TEXT("context"))->SetStringField(TEXT("scene"), TEXT("s2"));
				return nullptr;
			}, ESave::None},
		{"a whole save once told of the item changed in place", [&]
			{
				// Only the item has to be reported. The changed "context" is not, and the save
				// must still find it, as the batch's own fields are compared without being told.
				Store.ItemChanged(BatchA, TEXT("00000000000000aa-0003"));
				return nullptr;
			}, ESave::Whole},
		{"an item replaced by a copy with its version value", [&]
			{
				Items()->SetObjectField(TEXT("00000000000000aa-0001"), FTeskuJson::DeepCopy(ItemOf(1)));
				ItemOf(1)->SetStringField(TEXT("state"), TEXT("copied"));
				return nullptr;
			}, ESave::Whole},
		{"entries that are not item objects, and one that becomes one", [&]
			{
				Items()->SetStringField(TEXT("odd"), TEXT("not an item"));
				Items()->SetField(TEXT("empty"), MakeShared<FJsonValueNull>());
				// The new item has no version, unlike the one it replaces.
				Items()->SetObjectField(TEXT("00000000000000aa-0002"), Json("{\"id\":\"00000000000000aa-0002\",\"state\":\"held\"}"));
				return nullptr;
			}, ESave::Whole},
		{"the entry that was not an item becomes one", [&]
			{
				Items()->SetObjectField(TEXT("odd"), Json("{\"id\":\"odd\",\"state\":\"queued\",\"version\":9}"));
				return nullptr;
			}, ESave::Whole},
		{"an item taken out", [&]
			{
				Items()->RemoveField(TEXT("00000000000000aa-0002"));
				return nullptr;
			}, ESave::Whole},
		{"an item added where the one taken out was", [&]
			{
				Items()->SetObjectField(TEXT("00000000000000aa-0004"), Json("{\"id\":\"00000000000000aa-0004\",\"state\":\"queued\",\"version\":7}"));
				return nullptr;
			}, ESave::Whole},
		{"a field of the batch taken out and put back at its end", [&]
			{
				// The same value goes back under the same name, so the order of the batch's fields
				// is all that changes.
				const TSharedPtr<FJsonValue> Name = Batch->TryGetField(TEXT("name"));
				Batch->RemoveField(TEXT("name"));
				Batch->SetField(TEXT("name"), Name);
				return nullptr;
			}, ESave::Whole},
		{"the items in another order", [&]
			{
				// A new object holding the same values in reverse order. The items themselves are
				// unchanged, so only a check of their order can notice.
				const TSharedPtr<FJsonObject> Reordered = MakeShared<FJsonObject>();
				TArray<FString> Names;
				Items()->Values.GetKeys(Names);
				for (int32 Index = Names.Num() - 1; Index >= 0; --Index) { Reordered->SetField(Names[Index], Items()->TryGetField(Names[Index])); }
				Batch->SetObjectField(TEXT("items"), Reordered);
				return nullptr;
			}, ESave::Whole},
		{"a whole save after an item change saved alone", [&]
			{
				// Saves one item itself, then changes another, so the whole save that follows
				// starts from a copy last updated by SaveItem.
				EXPECT_TRUE(Store.SaveItem(Batch, Change(Batch, 3, TEXT("failed"))));
				Change(Batch, 1, TEXT("succeeded"));
				return nullptr;
			}, ESave::Whole},
	};
	// The batch's text at its last save, which is what the store must hold until the next one.
	std::string Saved;
	int32 WholeSaves = 0;
	for (const FStep& Step : Steps)
	{
		const TSharedPtr<FJsonObject> Item = Step.Change();
		if (Step.Save == ESave::Whole)
		{
			EXPECT_TRUE(Store.Save(Batch)) << Step.Name;
			++WholeSaves;
		}
		if (Step.Save == ESave::Item) { EXPECT_TRUE(Store.SaveItem(Batch, Item)) << Step.Name; }
		// After a step that saves nothing the old text is kept, so the checks below compare the
		// store with the save before it.
		if (Step.Save != ESave::None) { Saved = Text(Batch); }
		EXPECT_EQ(Text(Store.Stored(BatchA)), Saved) << Step.Name;
		EXPECT_EQ(Text(Store.LoadAll()[0]), Saved) << Step.Name;
	}
	// The item saves made along the way must not have been counted as whole ones.
	EXPECT_EQ(Store.SaveCount.load(), WholeSaves);
}

namespace
{
	/** A store that passes every call on to another, and calls OnWholeSave on the first whole write of a batch that is done. */
	class FWatchedStore final : public ITeskuBatchStore
	{
	public:
		explicit FWatchedStore(TSharedRef<ITeskuBatchStore> InInner) : Inner(MoveTemp(InInner)) {}
		// Used up by its first call. It is set by the test once the batch exists and before the
		// save it waits for.
		TFunction<void()> OnWholeSave;

		TValueOrError<void, FTeskuError> Acquire() override { return Inner->Acquire(); }
		void Release() override { Inner->Release(); }
		bool Save(const TSharedPtr<FJsonObject>& Batch) override
		{
			// Called ahead of the inner store, so the hook runs before the batch's content has
			// been taken.
			Watch(Batch, nullptr);
			return Inner->Save(Batch);
		}
		bool SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override { return Inner->SaveItem(Batch, Item); }
		TSharedRef<FWrite> Prepare(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override
		{
			Watch(Batch, Item);
			return Inner->Prepare(Batch, Item);
		}
		// Has to be passed on like the rest: without it the inner store would not learn of items
		// changed without a new version.
		void ItemChanged(const FString& BatchId, const FString& ItemId) override { Inner->ItemChanged(BatchId, ItemId); }
		bool Finish(const TSharedRef<FWrite>& Write) override { return Inner->Finish(Write); }
		TArray<TSharedPtr<FJsonObject>> LoadAll() override { return Inner->LoadAll(); }

	private:
		void Watch(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
		{
			// Item writes, batches in another state and a hook already used are let through
			// without a call.
			if (Item.IsValid() || Str(Batch, TEXT("state")) != "done" || !OnWholeSave) { return; }
			// Moved out and cleared before it runs, so a whole save made during the call or after
			// it does not run it again.
			TFunction<void()> Call = MoveTemp(OnWholeSave);
			OnWholeSave = nullptr;
			Call();
		}

		TSharedRef<ITeskuBatchStore> Inner;
	};
}

// The engine lock covers both the change of a batch and the taking of its content. A change made
// meanwhile must therefore be stored after the batch's last save and not be overwritten by it;
// both kinds of store are tried.
TEST_F(FBatchStore, AChangeMadeWhileTheBatchsLastSaveIsTakenIsStoredAfterIt)
{
	struct FCase
	{
		const char* Name;
		TFunction<TSharedRef<ITeskuBatchStore>()> Make;
		/** What the store holds of the batch, as a reader sees it. */
		TFunction<TSharedPtr<FJsonObject>(ITeskuBatchStore&)> Held;
	};
	const TArray<FCase> Cases = {
		{"memory", [] { return StaticCastSharedRef<ITeskuBatchStore>(MakeShared<FTeskuMemoryBatchStore>()); },
			[](ITeskuBatchStore& Store) { return Store.LoadAll()[0]; }},
		{"folder", [this] { return StaticCastSharedRef<ITeskuBatchStore>(MakeShared<FTeskuBatchStore>(FolderText())); },
			[this](ITeskuBatchStore&) { return FTeskuBatchStore::ReadFolder(FolderText())[0]; }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::filesystem::remove_all(Folder());
		const TSharedRef<ITeskuBatchStore> Inner = Case.Make();
		// The engine writes through the wrapper while the test reads from the inner store.
		const TSharedRef<FWatchedStore> Store = MakeShared<FWatchedStore>(Inner);
		FTeskuBatchEngine Engine(MakeShared<FScriptedOperations>(), Store, FTeskuBatchEngineOptions::Fast());
		FTeskuBatchEngineTesting::RunWithoutScheduler(Engine);
		const FString BatchId = BatchIdOf(Engine.SubmitBatch(Request(3)));
		ASSERT_FALSE(BatchId.IsEmpty());

		// While the batch's last whole save is taken, another thread changes an item: it waits for
		// the engine lock and is saved after, so the store ends with it.
		std::thread Changer;
		// Runs on the thread that is saving, while it is still inside the engine. It starts the
		// other thread but does not wait for it to end, as that thread may need the lock held
		// here.
		Store->OnWholeSave = [&]
		{
			Changer = std::thread([&]
				{
					FTeskuBatchEngineTesting::ChangeItem(Engine, BatchId, ItemId(BatchId, 2), [](const TSharedPtr<FJsonObject>& Item)
						{ Item->SetStringField(TEXT("reason"), TEXT("changed while the batch was saved")); });
				});
			// Long enough for the other thread to wait for the lock in most runs; either order must hold.
			FPlatformProcess::Sleep(0.02f);
		};
		for (int32 Position = 1; Position <= 3; ++Position) { FTeskuBatchEngineTesting::Finish(Engine, BatchId, ItemId(BatchId, Position), TEXT("succeeded"), FString()); }
		// With its three items finished the batch becomes done, which leads to the whole save the
		// hook waits for.
		FTeskuBatchEngineTesting::Settle(Engine, BatchId);
		// If the hook never ran, no thread was started and the rest would prove nothing.
		ASSERT_TRUE(Changer.joinable()) << "no whole save of the done batch";
		// After the join the other thread's change has been made, so the store can be read.
		Changer.join();

		const TSharedPtr<FJsonObject> Held = Case.Held(*Inner);
		EXPECT_EQ(Str(Held, TEXT("state")), "done");
		EXPECT_EQ(Str(Path(Held, {TEXT("items"), *ItemId(BatchId, 2)}), TEXT("reason")), "changed while the batch was saved");
		EXPECT_EQ(Text(Held), Text(FTeskuBatchEngineTesting::Batch(Engine, BatchId)));
		Engine.Stop(true);
	}
}

TEST(TeskuJsonKeptCopy, AValueIsCopiedAgainOnlyWhereItChanged)
{
	// Each step changes the value (or not); the copy made then must read as a deep copy does, and is
	// the copy made before exactly when nothing of the value changed.
	const TSharedPtr<FJsonObject> Root = Json("{\"name\":\"n\",\"count\":12345678901234567890,\"tags\":[\"a\",\"b\"],\"events\":[{\"kind\":\"x\"},{\"kind\":\"y\"}],\"inner\":{\"deep\":{\"v\":1}}}");
	// Wraps Root without copying it, so what the steps do to Root is a change of this value.
	const TSharedPtr<FJsonValue> Value = MakeShared<FJsonValueObject>(Root);
	auto Events = [&Root] { return Root->GetArrayField(TEXT("events")); };
	struct FStep
	{
		const char* Name;
		TFunction<void()> Change;
		// Whether the step leaves the value as it was, in which case the same copy object must
		// come back.
		bool bSameCopy;
	};
	const TArray<FStep> Steps = {
		{"nothing changed", [] {}, true},
		{"a member replaced", [&] { Root->SetStringField(TEXT("name"), TEXT("m")); }, false},
		{"nothing changed again", [] {}, true},
		{"an element replaced in place", [&]
			{
				// Gets at the array inside the existing value. The "tags" member stays the same
				// object, so the change can be found only by comparing the elements.
				TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
				ASSERT_TRUE(Root->TryGetField(TEXT("tags"))->TryGetArray(Elements));
				(*Elements)[1] = MakeShared<FJsonValueString>(TEXT("c"));
			}, false},
		{"an element added in place", [&]
			{
				TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
				ASSERT_TRUE(Root->TryGetField(TEXT("tags"))->TryGetArray(Elements));
				Elements->Add(MakeShared<FJsonValueNull>());
			}, false},
		{"a deep member changed in place", [&] { Obj(Obj(Root, TEXT("inner")), TEXT("deep"))->SetNumberField(TEXT("v"), 2); }, false},
		{"a deep member added", [&] { Obj(Obj(Root, TEXT("inner")), TEXT("deep"))->SetBoolField(TEXT("w"), true); }, false},
		{"a member taken out", [&] { Obj(Root, TEXT("inner"))->RemoveField(TEXT("deep")); }, false},
		{"an object's record swapped in place", [&]
			{
				// Swaps the record held by the value object while the object itself stays in
				// place, so comparing members by address would miss it.
				TSharedPtr<FJsonObject>* Held = nullptr;
				ASSERT_TRUE(Root->TryGetField(TEXT("inner"))->TryGetObject(Held));
				*Held = Json("{\"other\":[]}");
			}, false},
		{"an array replaced by one that drops its first element and adds one", [&]
			{
				// The events go from x, y to y, z. The element y is the same object as before but
				// now at index 0, so it has to be matched correctly after the shift.
				TArray<TSharedPtr<FJsonValue>> Next = Events();
				Next.RemoveAt(0);
				Next.Add(MakeShared<FJsonValueObject>(Json("{\"kind\":\"z\"}")));
				Root->SetArrayField(TEXT("events"), Next);
			}, false},
		{"a kept element changed in place", [&] { Events()[0]->AsObject()->SetStringField(TEXT("kind"), TEXT("y2")); }, false},
		{"members put back in another order", [&]
			{
				// Both values go back unchanged, only behind the other members. The copy's text
				// depends on that order, so a new copy is needed.
				const TSharedPtr<FJsonValue> Name = Root->TryGetField(TEXT("name"));
				const TSharedPtr<FJsonValue> Count = Root->TryGetField(TEXT("count"));
				Root->RemoveField(TEXT("name"));
				Root->RemoveField(TEXT("count"));
				Root->SetField(TEXT("name"), Name);
				Root->SetField(TEXT("count"), Count);
			}, false},
		{"nothing changed at the end", [] {}, true},
	};
	// With no earlier copy to build on, the value is copied in full.
	TSharedPtr<FTeskuJsonKeptCopy> Kept = FTeskuJsonKeptCopy::Make(Value, nullptr);
	EXPECT_EQ(Text(Kept->Copy()->AsObject()), Text(FTeskuJson::DeepCopy(Root)));
	for (const FStep& Step : Steps)
	{
		// Holds on to the previous copy and its text, so that it can be checked after the next one
		// is made.
		const TSharedPtr<FJsonValue> Before = Kept->Copy();
		const std::string BeforeText = Text(Before->AsObject());
		Step.Change();
		// Asked after the change and before a new copy is made, so it compares the old copy with
		// the value as it is now.
		EXPECT_EQ(Kept->IsOf(Value), Step.bSameCopy) << Step.Name;
		Kept = FTeskuJsonKeptCopy::Make(Value, Kept);
		// Compares addresses, not content: an unchanged value must give back the very same copy
		// object, and a changed one a new object.
		EXPECT_EQ(Kept->Copy() == Before, Step.bSameCopy) << Step.Name;
		EXPECT_EQ(Text(Kept->Copy()->AsObject()), Text(FTeskuJson::DeepCopy(Root))) << Step.Name;
		// A copy already handed out stays as it was; parts that changed are put into new objects,
		// not written into the old ones.
		EXPECT_EQ(Text(Before->AsObject()), BeforeText) << Step.Name << ": an earlier copy changed";
	}
	// A null value and a scalar copy as a deep copy does.
	for (const TSharedPtr<FJsonValue>& Scalar : {TSharedPtr<FJsonValue>(), TSharedPtr<FJsonValue>(MakeShared<FJsonValueNumber>(1.5))})
	{
		const TSharedRef<FTeskuJsonKeptCopy> Made = FTeskuJsonKeptCopy::Make(Scalar, nullptr);
		EXPECT_TRUE(Made->IsOf(Scalar));
		// Copy gives an object even for a null pointer, as DeepCopy does, so both can be
		// dereferenced here. They are compared by content because they are separate copies.
		EXPECT_TRUE(FJsonValue::CompareEqual(*Made->Copy(), *FTeskuJson::DeepCopy(Scalar)));
	}
}
