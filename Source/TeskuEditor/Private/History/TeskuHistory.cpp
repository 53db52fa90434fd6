/*
 * Keeps the run and prompt lists in memory, reads them from a JSON file on first use and writes
 * the whole file back on a save. Bind marks the jobs already listed; after that each change event
 * reaches OnJobsChanged, which compares the manager's list with two id sets to find jobs that are
 * new or have just ended. The public readers and AddPrompt call Load first, and UseFolder clears
 * its flag so that the next call reads elsewhere. A file that cannot be used sets bBadFile, which
 * blocks Save until MoveBadFileAside has renamed that file.
 */
#include "History/TeskuHistory.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Materials/MaterialInterface.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Settings/TeskuProjectUserState.h"
#include "Storage/TeskuFiles.h"

namespace Tesku::Private::History
{
	const TCHAR* const FileName = TEXT("history.json");

	FString SavedTeskuDir()
	{
		return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku")));
	}

	/** The first of "<file>.bad", "<file>.bad2", ... that is not taken. */
	FString FreeBadName(const FString& Path)
	{
		// With history.json.bad taken the next try is history.json.bad2, and so on up to .bad999.
		// When all are taken the answer is empty, and MoveBadFileAside then leaves the bad file
		// where it is.
		const FString First = Path + TEXT(".bad");
		if (!IFileManager::Get().FileExists(*First)) { return First; }
		for (int32 Number = 2; Number < 1000; ++Number)
		{
			const FString Candidate = FString::Printf(TEXT("%s%d"), *First, Number);
			if (!IFileManager::Get().FileExists(*Candidate)) { return Candidate; }
		}
		return FString();
	}
}

FTeskuHistory& FTeskuHistory::Get()
{
	static FTeskuHistory History;
	return History;
}

const TArray<FTeskuHistoryEntry>& FTeskuHistory::Entries()
{
	Load();
	// This is the live list, not a copy: UseFolder empties it, so neither this reference nor a
	// pointer from FindEntry should be kept across such a call.
	return EntryList;
}

const FTeskuHistoryEntry* FTeskuHistory::FindEntry(const FString& Id)
{
	Load();
	return EntryList.FindByPredicate([&Id](const FTeskuHistoryEntry& Entry) { return Entry.Id.Equals(Id, ESearchCase::IgnoreCase); });
}

TArray<FString> FTeskuHistory::Prompts(const FString& Key)
{
	Load();
	const TArray<FString>* List = PromptLists.Find(Key);
	return List ? *List : TArray<FString>();
}

void FTeskuHistory::AddPrompt(const FString& Key, const FString& Prompt)
{
	const FString Trimmed = Prompt.TrimStartAndEnd();
	// Comes before Load, so a blank prompt or empty key causes no file access, no save and no
	// event.
	if (Key.IsEmpty() || Trimmed.IsEmpty()) { return; }
	Load();
	TArray<FString>& List = PromptLists.FindOrAdd(Key);
	// Matching ignores case, so the newest spelling replaces the old one: "Oak" added to "red
	// car", "oak" gives "Oak", "red car".
	List.RemoveAll([&Trimmed](const FString& Existing) { return Existing.Equals(Trimmed, ESearchCase::IgnoreCase); });
	List.Insert(Trimmed, 0);
	// The oldest prompts are at the end and go first: a full list of 50 grows to 51 and loses its
	// last. A longer list read from the file is cut here too.
	if (List.Num() > MaxPrompts) { List.SetNum(MaxPrompts); }
	Save();
	OnChanged.Broadcast();
}

void FTeskuHistory::Bind()
{
	// A second subscription would run the handler twice per change and lose the first handle.
	if (JobsChangedHandle.IsValid()) { return; }
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
	{
		// Jobs already listed will not count as new. One still running is marked only as seen, so
		// its end is still passed to RecordFinished, though RecordStart never ran for it.
		SeenJobs.Add(Job->Id);
		if (Job->IsTerminal()) { FinishedJobs.Add(Job->Id); }
	}
	// AddRaw neither keeps this object alive nor notices its end, so the handler stays until
	// Shutdown removes it.
	JobsChangedHandle = FTeskuJobManager::Get().OnChanged.AddRaw(this, &FTeskuHistory::OnJobsChanged);
}

void FTeskuHistory::Shutdown()
{
	if (JobsChangedHandle.IsValid())
	{
		FTeskuJobManager::Get().OnChanged.Remove(JobsChangedHandle);
		JobsChangedHandle.Reset();
	}
	PendingRuns.Empty();
}

void FTeskuHistory::UseFolder(const FString& Folder)
{
	// Only what belongs to the folder is forgotten; the subscription and the two job id sets stay.
	// bBadFile is cleared as well because it described the file in the previous folder.
	FolderOverride = Folder;
	EntryList.Empty();
	PromptLists.Empty();
	PendingRuns.Empty();
	bLoaded = false;
	bBadFile = false;
}

FString FTeskuHistory::FilePath() const
{
	using namespace Tesku::Private::History;
	if (!FolderOverride.IsEmpty()) { return FPaths::Combine(FolderOverride, FileName); }
	return FPaths::Combine(SavedTeskuDir(), FileName);
}

FString FTeskuHistory::PicturesDir() const
{
	using namespace Tesku::Private::History;
	// With an override the pictures lie right beside history.json, without the "History"
	// subfolder.
	if (!FolderOverride.IsEmpty()) { return FolderOverride; }
	return FPaths::Combine(SavedTeskuDir(), TEXT("History"));
}

bool FTeskuHistory::IsHistoryKind(const FString& Kind)
{
	static const TCHAR* const Kinds[] = {TEXT("generate_image"), TEXT("create_3d_asset"), TEXT("retexture"), TEXT("generate_pbr"), TEXT("image_material")};
	for (const TCHAR* Known : Kinds)
	{
		if (Kind.Equals(Known, ESearchCase::IgnoreCase)) { return true; }
	}
	return false;
}

FString FTeskuHistory::HistoryPromptKey(const FString& Kind)
{
	// Images and 3D assets share one prompt list. Kinds without a list, such as generate_pbr, get
	// an empty key, which AddPrompt ignores.
	if (Kind.Equals(TEXT("generate_image"), ESearchCase::IgnoreCase) || Kind.Equals(TEXT("create_3d_asset"), ESearchCase::IgnoreCase))
	{
		return TEXT("create");
	}
	if (Kind.Equals(TEXT("retexture"), ESearchCase::IgnoreCase)) { return TEXT("retexture"); }
	return FString();
}

void FTeskuHistory::OnJobsChanged()
{
	const TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
	// Automated test runs must never write into the project's own history.
	const bool bOnlyMark = UTeskuProjectUserState::IsTestRun() && FolderOverride.IsEmpty();
	TSet<FString> Current;
	for (const TSharedRef<FTeskuJob>& Job : Jobs)
	{
		Current.Add(Job->Id);
		const bool bNew = !SeenJobs.Contains(Job->Id);
		if (bNew) { SeenJobs.Add(Job->Id); }
		// Start comes before end within one pass, so a job first seen when already over still gets
		// both calls in that order.
		if (bNew && !bOnlyMark) { RecordStart(*Job); }
		if (Job->IsTerminal() && !FinishedJobs.Contains(Job->Id))
		{
			// Marked before recording, so a change event raised during RecordFinished would not
			// record the same job again.
			FinishedJobs.Add(Job->Id);
			if (!bOnlyMark) { RecordFinished(*Job); }
		}
	}
	// Ids the manager no longer lists are dropped, which keeps the sets from growing all session.
	SeenJobs = SeenJobs.Intersect(Current);
	FinishedJobs = FinishedJobs.Intersect(Current);
}

void FTeskuHistory::Load()
{
	using namespace Tesku::Private::History;
	if (bLoaded) { return; }
	// Set before anything is read, so a missing or bad file is not tried again until UseFolder
	// clears the flag.
	bLoaded = true;
	const FString Path = FilePath();
	if (!IFileManager::Get().FileExists(*Path)) { return; }

	const int64 Size = IFileManager::Get().FileSize(*Path);
	FString Text;
	TSharedPtr<FJsonObject> Root;
	// The tests run left to right: the size is checked first, so an oversized file is never read
	// into memory. A file of exactly MaxFileBytes still passes.
	if (Size < 0 || Size > MaxFileBytes || !FFileHelper::LoadFileToString(Text, *Path)
		|| !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Root) || !Root.IsValid())
	{
		bBadFile = true;
		return;
	}

	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	if (Root->TryGetArrayField(TEXT("entries"), Items))
	{
		for (const TSharedPtr<FJsonValue>& Item : *Items)
		{
			if (Item.IsValid() && Item->Type == EJson::Object) { EntryList.Add(FTeskuHistoryEntry::FromJson(Item->AsObject())); }
		}
	}
	const TSharedPtr<FJsonObject>* Lists = nullptr;
	if (Root->TryGetObjectField(TEXT("prompts"), Lists))
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : (*Lists)->Values)
		{
			// Added before the type check, so a key whose value is no array stays as an empty
			// list.
			TArray<FString>& List = PromptLists.FindOrAdd(Pair.Key);
			if (!Pair.Value.IsValid() || Pair.Value->Type != EJson::Array) { continue; }
			for (const TSharedPtr<FJsonValue>& Prompt : Pair.Value->AsArray())
			{
				List.Add(Prompt.IsValid() ? Prompt->AsString() : FString());
			}
		}
	}
}

void FTeskuHistory::MoveBadFileAside()
{
	using namespace Tesku::Private::History;
	if (!bBadFile) { return; }
	const FString Path = FilePath();
	const FString Aside = FreeBadName(Path);
	// Only once it is safely aside may the next save take its place.
	if (!Aside.IsEmpty() && IFileManager::Get().Move(*Aside, *Path, false, true)) { bBadFile = false; }
}

void FTeskuHistory::Save()
{
	MoveBadFileAside();
	// The bad file could not be moved, so it is left untouched and the change lives only in
	// memory; the next save tries again.
	if (bBadFile) { return; }

	const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetNumberField(TEXT("version"), 1);
	TArray<TSharedPtr<FJsonValue>> Items;
	Items.Reserve(EntryList.Num());
	for (const FTeskuHistoryEntry& Entry : EntryList) { Items.Add(MakeShared<FJsonValueObject>(Entry.ToJson())); }
	Root->SetArrayField(TEXT("entries"), Items);
	const TSharedRef<FJsonObject> Lists = MakeShared<FJsonObject>();
	for (const TPair<FString, TArray<FString>>& Pair : PromptLists)
	{
		TArray<TSharedPtr<FJsonValue>> Prompts;
		for (const FString& Prompt : Pair.Value) { Prompts.Add(MakeShared<FJsonValueString>(Prompt)); }
		Lists->SetArrayField(Pair.Key, Prompts);
	}
	Root->SetObjectField(TEXT("prompts"), Lists);

	FString Text;
	// The full text is built before the disk is touched, so a failure here leaves the old file
	// alone.
	if (!FJsonSerializer::Serialize(Root, TJsonWriterFactory<>::Create(&Text))) { return; }
	const FString Path = FilePath();
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
	// A failed write keeps the previous file; nobody is told.
	FTeskuFiles::WriteStringThrough(Path, Path + TEXT(".tmp"), Text);
}

void FTeskuHistory::AddReferencedObjects(FReferenceCollector& Collector)
{
	// These references sit outside any reflected property, so the garbage collector learns of them
	// only here; otherwise a material could be freed while its run is still pending.
	for (TPair<FString, FTeskuPendingRun>& Pair : PendingRuns)
	{
		for (FTeskuMaterialSnapshot& Snapshot : Pair.Value.Snapshots) { Collector.AddReferencedObjects(Snapshot.Materials); }
	}
}
