/*
 * Turns a decoded package document into objects in memory, in steps that the caller can interleave
 * with other work. Step first makes the objects, then reads their properties, then applies
 * metadata and runs PostLoad; only after that are new objects shown and loaded assets announced.
 * It returns false when its time is up and goes on from the saved indices at the next call.
 * Abandon ends a build early and discards its objects. While a build lasts, its package name is
 * listed in the shared loading table, under that table's lock.
 */
#include "Packages/PackageBuild.h"

#include "Async/Async.h"
#include "CoreUObjectLog.h"
#include "Misc/ScopeLock.h"
#include "Packages/PackageBackground.h"
#include "Packages/PackageLoading.h"
#include "UObject/MetaData.h"
#include "UObject/ObjectStore.h"
#include "UObject/Package.h"
#include "UObject/PropertyRecordReading.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

namespace UE::CoreUObject::Private
{
	FPackageBuild::FPackageBuild(const FString& InPackageName, UPackage* InPackage, bool bInMadePackage, const TSharedPtr<FDocument>& InDocument,
		TArray<TSharedPtr<FBulkDataDecoded>>&& InDecoded, const FString& InSource, bool bInFreeOnWorker)
		: PackageName(InPackageName), Package(InPackage), bMadePackage(bInMadePackage), KeptPackage(InPackage), Document(InDocument),
		  Decoded(MoveTemp(InDecoded)), Source(InSource), bFreeOnWorker(bInFreeOnWorker), InPackagePrefix(InPackageName + TEXT("."))
	{
		if (bMadePackage) { Hide({Package}); }
		{
			FLoadingPackages& Loading = FLoadingPackages::Get();
			FScopeLock Guard(&Loading.Lock);
			Loading.Names.Add(PackageName);
		}
		ByPath.Reserve(Document->Objects.Num() + 1);
		// The empty path stands for the package, so entries with an empty outer land directly in
		// it.
		ByPath.Add(FString(), Package);
		// A reference into the package itself is to an object just made or found: known by its path here.
		PreparedOptions.Bulk = &Document->Bytes->Bulk;
		// These options point at members and the resolver below captures this, so the build must
		// stay at one address while they are in use.
		PreparedOptions.Decoded = &Decoded;
		PreparedOptions.ResolveObject = [this](const FString& Path, const UClass*) -> UObject* {
			if (Path.Len() > InPackagePrefix.Len() && Path.StartsWith(InPackagePrefix))
			{
				// For the package /Game/A/B the prefix is 10 characters long, so /Game/A/B.B is
				// looked up as B. A path not found here falls through to the general lookup.
				if (UObject* const* Found = ByPath.Find(Path.RightChop(InPackagePrefix.Len()))) { return *Found; }
			}
			return FindOrLoadReferenced(Path);
		};
	}

	FPackageBuild::~FPackageBuild()
	{
		FLoadingPackages& Loading = FLoadingPackages::Get();
		FScopeLock Guard(&Loading.Lock);
		// Another build may have been listed under the same name since, so only this build's own
		// entry is removed.
		if (FPackageBuild* const* Listed = Loading.Builds.Find(PackageName); Listed && *Listed == this) { Loading.Builds.Remove(PackageName); }
	}

	void FPackageBuild::SetBetweenSteps(bool bBetween)
	{
		FLoadingPackages& Loading = FLoadingPackages::Get();
		FScopeLock Guard(&Loading.Lock);
		if (bBetween) { Loading.Builds.Add(PackageName, this); }
		else { Loading.Builds.Remove(PackageName); }
	}

	bool FPackageBuild::Step(FGameThreadSteps* Steps)
	{
		// Also the answer after Abandon. Nothing below may run again, as Document may already have
		// been moved to a worker.
		if (bEnded) { return true; }
		auto IsDue = [Steps]() { return Steps && Steps->IsDue(); };
		{
			// Each early return closes this scope, so it is not held open between steps.
			FPackageLoadScope Scope;
			const TArray<FObjectEntry>& Entries = Document->Objects;
			while (NextEntry < Entries.Num())
			{
				// The index moves on before the time is checked, so a step always handles at least
				// one entry and none is made twice: stopping after entry 0 resumes at entry 1.
				MakeObject(Entries[NextEntry++]);
				if (IsDue()) { return false; }
			}
			// Reading waits until the making is over, so objects can refer to each other whatever
			// their order in the document.
			while (NextRead < ToRead.Num())
			{
				ReadObject(ToRead[NextRead++]);
				if (IsDue()) { return false; }
			}
			for (const TPair<FString, TMap<FName, FString>>& Entry : Document->MetaData)
			{
				// Values for an object that was not loaded are dropped.
				if (UObject* const* Object = ByPath.Find(Entry.Key)) { Package->GetMetaData()->SetObjectValues(*Object, Entry.Value); }
			}
			if (Document->bMap) { Package->SetPackageFlags(PKG_ContainsMap); }
			SetLoadedFilename(Package, Source);
			Package->ClearPackageFlags(PKG_NewlyCreated);
			Package->MarkAsFullyLoaded();
			// Runs after the last read, so a PostLoad that looks at another object of the package
			// finds its properties filled.
			for (UObject* Object : Made) { Object->PostLoad(); }
		}
		FObjectStore::Get().Show(Hidden);
		Hidden.Reset();
		EndLoading();
		// Clears whatever marks the making, reading and PostLoad left on the package.
		Package->SetDirtyFlag(false);
		// The tree of a large document is freed on a worker too, as it was made on one, with what no object took.
		if (bFreeOnWorker) { Async(EAsyncExecution::ThreadPool, [Freed = MoveTemp(Document), Unused = MoveTemp(Decoded)]() {}); }
		// Comes after the objects are shown and the name has left the loading table, so listeners
		// meet a finished package.
		for (UObject* Object : Made)
		{
			if (Object->IsAsset()) { FCoreUObjectDelegates::OnAssetLoaded.Broadcast(Object); }
		}
		bEnded = true;
		return true;
	}

	void FPackageBuild::Abandon()
	{
		bEnded = true;
		bAbandoned = true;
		EndLoading();
		// Package is a raw pointer and may be used only while the weak one still resolves.
		if (!KeptPackage.IsValid()) { return; }
		constexpr ERenameFlags Quiet = REN_DoNotDirty | REN_NonTransactional | REN_DontCreateRedirectors;
		UPackage* const Trash = GetTransientPackage();
		auto ToTrash = [Trash](UObject* Object) {
			(void)Object->Rename(*MakeUniqueObjectName(Trash, Object->GetClass(), FName(TEXT("TRASH_") + Object->GetName())).ToString(), Trash, Quiet);
		};
		if (bMadePackage)
		{
			Package->MarkAsGarbage();
			ToTrash(Package);
		}
		for (UObject* Object : Made)
		{
			Object->MarkAsGarbage();
			// Moving a package made for this load takes its contents along. In a package that was
			// there before, only direct children are moved, and deeper objects follow their
			// outers.
			if (!bMadePackage && Object->GetOuter() == Package) { ToTrash(Object); }
		}
	}

	void FPackageBuild::Hide(TConstArrayView<UObject*> Objects)
	{
		FObjectStore::Get().Hide(Objects);
		Hidden.Append(Objects.GetData(), Objects.Num());
	}

	void FPackageBuild::MakeObject(const FObjectEntry& Entry)
	{
		UObject* const* Outer = ByPath.Find(Entry.Outer);
		// An entry whose outer was not loaded is skipped too, so outers have to come before their
		// contents in the document.
		if (!Outer) { return; }
		// A level names the same few classes thousands of times.
		UClass*& Class = Classes.FindOrAdd(Entry.ClassPath, nullptr);
		if (!Class) { Class = UE::CoreUObject::Private::FindClass(*Entry.ClassPath); }
		if (!Class || !Class->CanCreateInstances())
		{
			UE_LOG(LogLinker, Warning, TEXT("%s: %s is of the class %s, which is not known; it is not loaded"), *PackageName, *Entry.Name, *Entry.ClassPath);
			return;
		}
		UObject* Object = StaticFindObject(nullptr, *Outer, *Entry.Name);
		// An object of the same class already in memory is reused and filled in place, so pointers
		// to it stay valid.
		if (Object && Object->GetClass() != Class)
		{
			UE_LOG(LogLinker, Warning, TEXT("%s: %s is in memory as another class; it is not loaded"), *PackageName, *Entry.Name);
			return;
		}
		if (!Object)
		{
			Object = StaticConstructObject(Class, *Outer, FName(*Entry.Name), Entry.Flags | RF_WasLoaded | RF_LoadCompleted);
			if (!Object) { return; }
			// With what its constructor made inside it (an actor's components).
			TArray<UObject*> Inside{Object};
			GetObjectsWithOuter(Object, Inside, true);
			Hide(Inside);
		}
		ByPath.Add(Entry.Path, Object);
		// The entry pointer leads into Document->Objects, which must stay unchanged until the
		// reading is done.
		ToRead.Add(TPair<UObject*, const FObjectEntry*>(Object, &Entry));
		// Reused objects are listed along with new ones, so they too get PostLoad and are marked
		// as garbage by Abandon.
		Made.Add(Object);
	}

	void FPackageBuild::ReadObject(const TPair<UObject*, const FObjectEntry*>& Pair)
	{
		if (!Pair.Value->Properties.IsValid()) { return; }
		const FPreparedRecord* Prepared = Pair.Value->Prepared.Get();
		// A prepared record fits only the class it was prepared for; with any other class the
		// plain property record is read instead.
		if (Prepared && Prepared->Struct == Pair.Key->GetClass())
		{
			PreparedOptions.Owner = Pair.Key;
			ReadPreparedRecord(*Prepared, Pair.Key, PreparedOptions);
			return;
		}
		FPropertyRecordOptions Options;
		Options.Bulk = &Document->Bytes->Bulk;
		Options.Decoded = &Decoded;
		ReadObjectRecord(Pair.Key, *Pair.Value->Properties, Options);
	}

	void FPackageBuild::EndLoading()
	{
		SetBetweenSteps(false);
		FLoadingPackages& Loading = FLoadingPackages::Get();
		FScopeLock Guard(&Loading.Lock);
		Loading.Names.Remove(PackageName);
	}
}
