/*
 * Answers which assets, folders and package dependencies exist by joining package summaries read
 * from disk with the packages live in memory. Scans list package names, RefreshPackages reads
 * their summaries, partly on worker threads, and RefreshPackage compares each with what was stored
 * and raises the added and removed events. Saves, renames and announcements from tools update the
 * same state. OnDisk, Paths and KnownAssets are shared and guarded by Lock, which is released
 * before an event goes out. Queries build a filter and end in Collect, where a live package takes
 * the place of its saved summary.
 */
#include "AssetRegistryImpl.h"

#include <atomic>
#include <memory>
#include "Async/Async.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "Misc/EngineLoop.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Testing/AssetRegistryTesting.h"
#include "Templates/Casts.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/Class.h"
#include "UObject/ObjectReferences.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/WorkWhileLoopRuns.h"

DEFINE_LOG_CATEGORY_STATIC(LogAssetRegistry, Log, All);

namespace
{
	/** The longest the scan holds the game thread before the loop runs a pass. */
	constexpr double DefaultScanStepSeconds = 0.02;
	// Zero or a negative value means that the default step applies.
	std::atomic<double> GScanStepSeconds{0.0};

	double GetScanStepSeconds()
	{
		const double Lowered = GScanStepSeconds.load();
		return Lowered > 0.0 ? Lowered : DefaultScanStepSeconds;
	}
}

void UE::Testing::SetAssetRegistryScanStepSeconds(double Seconds)
{
	GScanStepSeconds.store(Seconds);
}

using namespace UE::CoreUObject;

namespace
{
	// /Game/Props/ becomes /Game/Props, while a lone slash stays as it is because of the length
	// check.
	FString WithoutTrailingSlash(const FString& Path)
	{
		FString Result = Path;
		while (Result.Len() > 1 && Result.EndsWith(TEXT("/"))) { Result.LeftChopInline(1); }
		return Result;
	}

	// The slash added to the folder keeps /Game/Props from matching /Game/PropsOld. Without
	// recursion just the folder itself matches.
	bool IsUnderPath(const FString& PackagePath, const FString& Folder, bool bRecursive)
	{
		if (PackagePath == Folder) { return true; }
		return bRecursive && PackagePath.StartsWith(Folder + TEXT("/"));
	}

	/** The folder the package is in, as its assets' package path. */
	FName PackagePathOf(const FPackageSummary& Summary)
	{
		return FName(*FPackageName::GetLongPackagePath(Summary.PackageName.ToString()));
	}

	/** An asset of a package read from disk; the package path is the same for all of the package's assets, so it is made once. */
	FAssetData MakeDiskAssetData(const FPackageSummary& Summary, FName PackagePath, const FPackageSummaryAsset& Asset)
	{
		return FAssetData(Summary.PackageName, PackagePath, Asset.ObjectName, Asset.ClassPath, Asset.Tags);
	}

	FAssetData MakeDiskAssetData(const FPackageSummary& Summary, const FPackageSummaryAsset& Asset)
	{
		return MakeDiskAssetData(Summary, PackagePathOf(Summary), Asset);
	}

	FString ObjectPathOf(FName PackageName, FName AssetName)
	{
		return PackageName.ToString() + TEXT(".") + AssetName.ToString();
	}
}

FAssetRegistryImpl::FAssetRegistryImpl()
{
	// Both events keep a raw pointer to this object, so the handles are stored for the destructor
	// to take the handlers off again.
	SavedHandle = UPackage::PackageSavedWithContextEvent.AddRaw(this, &FAssetRegistryImpl::OnPackageSaved);
	RenamedHandle = FCoreUObjectDelegates::OnObjectRenamed.AddRaw(this, &FAssetRegistryImpl::OnObjectRenamed);
	bLoading = true;
	ScanMounts();
	bLoading = false;
	// The first scan runs while modules start, before anything may run in a pass of the loop.
	bMayStep = true;
	FilesLoadedEvent.Broadcast();
}

// Without these removals a later save or rename would call into a destroyed object.
FAssetRegistryImpl::~FAssetRegistryImpl()
{
	UPackage::PackageSavedWithContextEvent.Remove(SavedHandle);
	FCoreUObjectDelegates::OnObjectRenamed.Remove(RenamedHandle);
}

// Scanning

void FAssetRegistryImpl::ScanMounts()
{
	// The listing is the first step's too.
	const double ListingStart = FPlatformTime::Seconds();
	// PackageNames, InMemory and Listed run in parallel: entry i of each belongs to the same
	// package, so the three must grow together.
	TArray<FString> Roots;
	FPackageName::QueryRootContentPaths(Roots, true);
	TArray<FString> PackageNames;
	TArray<bool> InMemory;
	TArray<FString> Listed;
	for (const FString& Root : Roots)
	{
		const FString RootPath = WithoutTrailingSlash(Root);
		{
			// The lock is held just for the insertion, not for the slow walk through the
			// directories.
			FScopeLock Guard(&Lock);
			Paths.Add(RootPath);
		}
		if (FPackageName::IsInMemoryPath(Root))
		{
			for (const FString& Name : GetInMemoryPackageNames())
			{
				if (Name.StartsWith(Root))
				{
					PackageNames.Add(Name);
					InMemory.Add(true);
					// In-memory packages have no file; the empty entry keeps Listed in step with
					// the names.
					Listed.AddDefaulted();
				}
			}
			continue;
		}
		FString Folder;
		// X is a made-up package name: the conversion works on packages, so the root is turned
		// into a file name inside its folder and GetPath then cuts the file off. A root that
		// cannot be converted is skipped.
		if (!FPackageName::TryConvertLongPackageNameToFilename(Root + TEXT("X"), Folder)) { continue; }
		Folder = FPaths::GetPath(Folder);
		IFileManager::Get().IterateDirectoryRecursively(*Folder, [&](const TCHAR* Path, bool bIsDirectory) {
			FString PackageName;
			if (bIsDirectory)
			{
				// The same trick turns a directory into a package path, so folders that hold no
				// packages become known too.
				if (FPackageName::TryConvertFilenameToLongPackageName(FString(Path) / TEXT("X"), PackageName))
				{
					FScopeLock Guard(&Lock);
					Paths.Add(FPackageName::GetLongPackagePath(PackageName));
				}
				return true;
			}
			if (FPackageName::IsPackageExtension(*FPaths::GetExtension(Path)) && FPackageName::TryConvertFilenameToLongPackageName(Path, PackageName))
			{
				PackageNames.Add(PackageName);
				InMemory.Add(false);
				Listed.Add(Path);
			}
			// Returning true keeps the walk going; false would end it at the first file.
			return true;
		});
	}
	// The names are complete before the first summary is taken in, and ListingStart counts the
	// time spent listing towards the first step.
	RefreshPackages(PackageNames, InMemory, &Listed, ListingStart);
}

void FAssetRegistryImpl::RefreshPackages(const TArray<FString>& PackageNames, const TArray<bool>& InMemory, const TArray<FString>* Listed, double StepStartSeconds)
{
	// The package files are read and parsed on worker threads beside this one; what was read is then
	// taken in the names' order here, so the events come as one package after another would raise them.
	// Packages of in-memory roots may be built when read, which only this thread may do.
	struct FRead
	{
		bool bTried = false;
		bool bRead = false;
		FPackageSummary Summary;
	};
	// Sized once, before a helper starts, and not resized later: helpers write into their own
	// elements through references that a reallocation would break.
	TArray<FRead> Reads;
	Reads.SetNum(PackageNames.Num());
	TArray<int32> OnDiskIndices;
	for (int32 Index = 0; Index < PackageNames.Num(); ++Index)
	{
		if (!InMemory[Index]) { OnDiskIndices.Add(Index); }
	}
	// A scan that may let the loop run takes its reads as they come, in order, and runs a pass of the
	// loop whenever the game thread has held on for a step; a scan started inside one of those passes
	// runs through at once.
	const bool bStepped = bMayStep && !bScanStepping && OnDiskIndices.Num() > 0 && CanRunLoopWhileWorking();
	// One flag per package says that its read is finished. The array is at least one long, and the
	// loop below sets the flags explicitly before another thread can look at them. Flags of
	// in-memory packages stay false.
	std::unique_ptr<std::atomic<bool>[]> Done(new std::atomic<bool>[FMath::Max(PackageNames.Num(), 1)]);
	for (int32 Index = 0; Index < PackageNames.Num(); ++Index) { Done[Index].store(false); }
	constexpr int32 PackagesPerHelper = 16;
	// One helper per core beside this thread's: on a single core they would only take turns with it.
	// A stepped scan keeps at least one, so the files are read while the loop runs.
	const int32 Cores = FMath::Min(FPlatformMisc::NumberOfCores() - 1, 7);
	// With 8 cores and 100 files on disk this gives min(7, 100 / 16) = 6 helpers. With 10 files
	// the division gives 0, so an unstepped scan reads them all on this thread, while a stepped
	// one still starts one helper.
	const int32 Helpers = bStepped ? FMath::Max(1, FMath::Min(Cores, OnDiskIndices.Num() / PackagesPerHelper))
		: FMath::Min(Cores, OnDiskIndices.Num() / PackagesPerHelper);
	std::atomic<int32> Next{0};
	const auto ReadOne = [&Reads, &OnDiskIndices, &PackageNames, Listed, &Next, &Done, bStepped]()
	{
		// The atomic increment hands each position to exactly one thread, so two threads cannot
		// fill the same element. False means that nothing is left to claim, not that a read
		// failed.
		const int32 At = Next.fetch_add(1);
		if (At >= OnDiskIndices.Num()) { return false; }
		const int32 Index = OnDiskIndices[At];
		FRead& Read = Reads[Index];
		FString Error;
		// The names come from the files found, so a file gone since is the read's "does not exist".
		// The listing already named the file, so it is not looked for again.
		Read.bRead = Listed ? ReadListedPackageSummary(PackageNames[Index], (*Listed)[Index], Read.Summary, &Error)
			: ReadPackageSummary(PackageNames[Index], Read.Summary, &Error);
		// A package that cannot be read is read again below, which says why.
		Read.bTried = Read.bRead;
		// The release pairs with the acquire in the stepped loop: once that loop sees true, the
		// summary written above is completely visible to it.
		Done[Index].store(true, std::memory_order_release);
		// The game thread may be sleeping in WaitForWork for this very package.
		if (bStepped) { FEngineLoop::WakeUp(); }
		return true;
	};
	const auto ReadSome = [&ReadOne]() { while (ReadOne()) {} };
	// Without helpers this thread reads them all the same way, and each file is found only once.
	TArray<TFuture<void>> Running;
	// The helpers use this function's locals by reference, so both ways out below wait for them
	// before returning.
	for (int32 Helper = 0; Helper < Helpers; ++Helper) { Running.Add(Async(EAsyncExecution::ThreadPool, ReadSome)); }
	if (!bStepped)
	{
		// This thread claims files alongside the helpers, and then waits for those still in their
		// hands.
		ReadSome();
		for (const TFuture<void>& Finished : Running) { Finished.Wait(); }
		for (int32 Index = 0; Index < PackageNames.Num(); ++Index)
		{
			// A failed read passes no summary, which makes RefreshPackage read the package again
			// and log the reason. In-memory packages take the same branch, since they were not
			// read ahead.
			if (Reads[Index].bTried) { RefreshPackage(PackageNames[Index], &Reads[Index].Summary); }
			else { RefreshPackage(PackageNames[Index]); }
		}
		return;
	}
	// From here until the flag is cleared, RefreshPackage notes the packages that code run in a
	// pass refreshes, and a scan started there takes the unstepped way.
	bScanStepping = true;
	ChangedDuringScan.Reset();
	// A start time of zero or less means that the first step begins now.
	double StepStart = StepStartSeconds > 0.0 ? StepStartSeconds : FPlatformTime::Seconds();
	const double StepSeconds = GetScanStepSeconds();
	const auto PassIfDue = [&StepStart, StepSeconds]()
	{
		if (FPlatformTime::Seconds() - StepStart < StepSeconds) { return; }
		FEngineLoop::TickOnce();
		// The clock restarts after the pass, so the time the loop itself took is not charged to
		// the next step.
		StepStart = FPlatformTime::Seconds();
	};
	for (int32 Index = 0; Index < PackageNames.Num(); ++Index)
	{
		// InMemory is tested first because no helper sets the flag of an in-memory package;
		// without that test the loop would wait forever.
		while (!InMemory[Index] && !Done[Index].load(std::memory_order_acquire))
		{
			// While its package is still being read this thread reads the next one itself, or waits
			// for the loop's work; either way a pass comes once the step is up.
			PassIfDue();
			// The flag is looked at again because the pass may have taken long enough for the read
			// to finish. ReadOne claims the next free file, which may belong to a later package;
			// once all are claimed, a short wait avoids spinning.
			if (!Done[Index].load(std::memory_order_acquire) && !ReadOne()) { FEngineLoop::WaitForWork(0.002); }
		}
		// What was saved or scanned during a pass is newer than what this scan read before it.
		if (!ChangedDuringScan.Contains(FName(*PackageNames[Index])))
		{
			// Marks the refresh as the scan's own, so that RefreshPackage does not note it as a
			// change made during a pass.
			bApplyingScan = true;
			if (Reads[Index].bTried) { RefreshPackage(PackageNames[Index], &Reads[Index].Summary); }
			else { RefreshPackage(PackageNames[Index]); }
			bApplyingScan = false;
		}
		PassIfDue();
	}
	// Every package has been handled, yet a helper may still be leaving ReadSome, which uses the
	// locals here.
	for (const TFuture<void>& Finished : Running) { Finished.Wait(); }
	ChangedDuringScan.Reset();
	bScanStepping = false;
}

// Replaces what is stored for one package with its present state and reports the difference. Known
// is a summary the caller already has, and its content is moved out; without it the package is
// looked for and read here. A package that cannot be read loses its entry, which is also how
// deletions are handled.
void FAssetRegistryImpl::RefreshPackage(const FString& PackageName, FPackageSummary* Known)
{
	const FName Name(*PackageName);
	// The running scan may have read this package before the change, so it will skip its own older
	// copy.
	if (bScanStepping && !bApplyingScan) { ChangedDuringScan.Add(Name); }
	TArray<FAssetData> Added;
	TArray<FAssetData> Removed;
	{
		FScopeLock Guard(&Lock);
		FPackageSummary Summary;
		FString Error;
		bool bRead = false;
		if (Known)
		{
			Summary = MoveTemp(*Known);
			bRead = true;
		}
		else { bRead = FPackageName::DoesPackageExist(PackageName) && ReadPackageSummary(PackageName, Summary, &Error); }
		// A missing package is the normal case after a deletion and is not worth a warning; an
		// unreadable file is.
		if (!bRead && !Error.IsEmpty() && Error != TEXT("it does not exist"))
		{
			UE_LOG(LogAssetRegistry, Warning, TEXT("%s is left out of the asset registry: %s"), *PackageName, *Error);
		}
		if (const FPackageSummary* Old = OnDisk.Find(Name))
		{
			for (const FPackageSummaryAsset& Asset : Old->Assets)
			{
				// Assets are matched by name alone: one that keeps its name but changes its class
				// raises neither a removed nor an added event.
				const bool bStays = bRead && Summary.Assets.ContainsByPredicate([&](const FPackageSummaryAsset& New) { return New.ObjectName == Asset.ObjectName; });
				// Removing the path from KnownAssets also decides whether the event is due. After
				// AssetDeleted has reported an asset, the path is gone and this refresh does not
				// report it a second time.
				const FString Path = ObjectPathOf(Name, Asset.ObjectName);
				// An asset still in memory stays known until it is deleted there.
				if (!bStays && !IsValid(StaticFindObject(nullptr, nullptr, *Path)) && KnownAssets.Remove(Path) > 0) { Removed.Add(MakeDiskAssetData(*Old, Asset)); }
			}
			// Old points into this entry, so the removed assets' data has to be made before it
			// goes.
			OnDisk.Remove(Name);
		}
		if (bRead)
		{
			// The summary is stored under the name that was asked for, whatever name it carried
			// when read.
			Summary.PackageName = Name;
			const FString PathStart = Name.ToString() + TEXT(".");
			TOptional<FName> PackagePath;
			// The data of an added asset is made only for someone to hear of it.
			const bool bAddedHeard = AssetAddedEvent.IsBound();
			for (const FPackageSummaryAsset& Asset : Summary.Assets)
			{
				bool bKnown = false;
				// The path is recorded even when nobody listens; otherwise a later refresh would
				// announce old assets as new to a listener bound in between.
				KnownAssets.Add(PathStart + Asset.ObjectName.ToString(), &bKnown);
				if (bKnown || !bAddedHeard) { continue; }
				if (!PackagePath.IsSet()) { PackagePath = PackagePathOf(Summary); }
				Added.Add(MakeDiskAssetData(Summary, PackagePath.GetValue(), Asset));
			}
			// The summary is given away here, so the loop over its assets has to come first.
			StoreSummary(MoveTemp(Summary));
		}
	}
	// The events go out after the lock is released, so a listener can query the registry without
	// this thread still holding it. Removals come before additions.
	for (const FAssetData& Asset : Removed) { AssetRemovedEvent.Broadcast(Asset); }
	for (const FAssetData& Asset : Added) { AssetAddedEvent.Broadcast(Asset); }
}

// The caller holds Lock, as it must for AddPackagePaths too.
void FAssetRegistryImpl::StoreSummary(FPackageSummary Summary)
{
	AddPackagePaths(Summary.PackageName.ToString());
	OnDisk.Add(Summary.PackageName, MoveTemp(Summary));
}

void FAssetRegistryImpl::AddPackagePaths(const FString& PackageName)
{
	// For /Game/Props/Wood/Chair this adds /Game/Props/Wood, /Game/Props and /Game in turn. It
	// stops at the first folder already known, taking that folder's parents to be known as well.
	// An empty name adds nothing.
	FString Path = FPackageName::GetLongPackagePath(PackageName);
	while (Path.Len() > 1 && !Paths.Contains(Path))
	{
		Paths.Add(Path);
		Path = FPackageName::GetLongPackagePath(Path);
	}
}

// The argument makes no difference: the scan is complete when this returns.
void FAssetRegistryImpl::SearchAllAssets(bool)
{
	ScanMounts();
}

void FAssetRegistryImpl::ScanPathsSynchronous(const TArray<FString>& InPaths, bool, bool)
{
	for (const FString& InPath : InPaths)
	{
		const FString Folder = WithoutTrailingSlash(InPath);
		TArray<FString> Names;
		{
			FScopeLock Guard(&Lock);
			// Packages already stored for the folder are listed as well, so that one whose file
			// has gone is refreshed and dropped; the directory walk alone would not come across
			// it.
			for (const TPair<FName, FPackageSummary>& Pair : OnDisk)
			{
				if (IsUnderPath(FPackageName::GetLongPackagePath(Pair.Key.ToString()), Folder, true)) { Names.Add(Pair.Key.ToString()); }
			}
		}
		FString Filename;
		if (FPackageName::TryConvertLongPackageNameToFilename(Folder + TEXT("/X"), Filename))
		{
			IFileManager::Get().IterateDirectoryRecursively(*FPaths::GetPath(Filename), [&](const TCHAR* Path, bool bIsDirectory) {
				FString PackageName;
				if (!bIsDirectory && FPackageName::IsPackageExtension(*FPaths::GetExtension(Path)) && FPackageName::TryConvertFilenameToLongPackageName(Path, PackageName))
				{
					// A file of a package already stored would otherwise put its name in the list
					// twice.
					Names.AddUnique(PackageName);
				}
				return true;
			});
		}
		else if (FPackageName::IsInMemoryPath(Folder))
		{
			for (const FString& Name : GetInMemoryPackageNames())
			{
				if (IsUnderPath(FPackageName::GetLongPackagePath(Name), Folder, true)) { Names.AddUnique(Name); }
			}
		}
		TArray<bool> InMemory;
		for (const FString& Name : Names) { InMemory.Add(FPackageName::IsInMemoryPath(Name)); }
		// No file names are passed along, so each package is looked up by name. The lock taken
		// above is free again by now, as the refresh takes it for itself.
		RefreshPackages(Names, InMemory);
	}
}

void FAssetRegistryImpl::ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool)
{
	for (const FString& File : InFilePaths)
	{
		FString PackageName = File;
		// /Game/Props/Chair starts with a slash and has no package extension, so it is taken as a
		// package name. A path with such an extension is converted even if it starts with a slash,
		// as absolute paths do on some platforms. Files outside the known roots are skipped.
		if (!File.StartsWith(TEXT("/")) || FPackageName::IsPackageExtension(*FPaths::GetExtension(File)))
		{
			if (!FPackageName::TryConvertFilenameToLongPackageName(File, PackageName)) { continue; }
		}
		RefreshPackage(PackageName);
	}
}

// Events from the object system

void FAssetRegistryImpl::OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context)
{
	// A failed save leaves the stored summary as it was.
	if (!Context.SaveSucceeded() || !Package) { return; }
	// What was just written is what the objects hold now.
	FPackageSummary Summary = MakePackageSummary(Package);
	// The summary was made from the objects, not read from the file, so the file's name is filled
	// in by hand.
	Summary.Filename = Filename;
	RefreshPackage(Package->GetName(), &Summary);
}

void FAssetRegistryImpl::OnObjectRenamed(UObject* Object, UObject* OldOuter, FName OldName)
{
	// Just objects that sat directly in a package count. An object inside another one has no
	// package as its old outer and is ignored below.
	const UPackage* OldPackage = Cast<UPackage>(OldOuter);
	// A public object that came directly out of a package counts even if it does not call itself
	// an asset now.
	if (!Object || !(Object->IsAsset() || (OldPackage && Object->HasAnyFlags(RF_Public)))) { return; }
	if (!OldPackage) { return; }
	// The object already carries its new name, so the old path has to be put together from the
	// event's arguments.
	BroadcastRenamed(Object, ObjectPathOf(OldPackage->GetFName(), OldName));
}

void FAssetRegistryImpl::BroadcastRenamed(const UObject* Object, const FString& OldObjectPath)
{
	const FString NewPath = Object->GetPathName();
	{
		FScopeLock Guard(&Lock);
		// Renaming /Game/A.A to /Game/B.B gives the key /Game/A.A>/Game/B.B. Renaming it back
		// gives a different key, so that is announced as well.
		const FString Key = OldObjectPath + TEXT(">") + NewPath;
		// The engine's tools announce a rename themselves too; one event per rename.
		if (Key == LastRenamed) { return; }
		LastRenamed = Key;
		// The known path moves along with the rename, so the next refresh of the new package does
		// not announce the asset as added.
		KnownAssets.Remove(OldObjectPath);
		KnownAssets.Add(NewPath);
		AddPackagePaths(Object->GetPackage() ? Object->GetPackage()->GetName() : FString());
	}
	AssetRenamedEvent.Broadcast(FAssetData(Object), OldObjectPath);
}

void FAssetRegistryImpl::AssetCreated(UObject* NewAsset)
{
	if (!NewAsset || !NewAsset->IsAsset()) { return; }
	bool bKnown = false;
	{
		FScopeLock Guard(&Lock);
		// Recording the path now means that the first save of the package finds it known and
		// raises no second added event.
		KnownAssets.Add(NewAsset->GetPathName(), &bKnown);
		AddPackagePaths(NewAsset->GetPackage()->GetName());
	}
	if (!bKnown) { AssetAddedEvent.Broadcast(FAssetData(NewAsset)); }
}

// The object must still have its name and package when this is called, since the path and the
// event's data are read from it. An asset that was not known raises no event.
void FAssetRegistryImpl::AssetDeleted(UObject* DeletedAsset)
{
	if (!DeletedAsset || !DeletedAsset->GetPackage()) { return; }
	const FString Path = DeletedAsset->GetPathName();
	int32 Removed = 0;
	{
		FScopeLock Guard(&Lock);
		Removed = KnownAssets.Remove(Path);
	}
	if (Removed > 0)
	{
		FAssetData Data(DeletedAsset);
		AssetRemovedEvent.Broadcast(Data);
	}
}

void FAssetRegistryImpl::AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath)
{
	if (RenamedAsset) { BroadcastRenamed(RenamedAsset, OldObjectPath); }
}

void FAssetRegistryImpl::AssetTagsFinalized(const UObject& FinalizedAsset)
{
	// Nothing stored changes here; listeners receive data made afresh from the object, with its
	// current tags.
	AssetUpdatedEvent.Broadcast(FAssetData(&FinalizedAsset));
}

void FAssetRegistryImpl::PackageDeleted(UPackage* DeletedPackage)
{
	// Without a summary the refresh looks for the package itself: if it no longer exists, the
	// entry goes, otherwise it is read again.
	if (DeletedPackage) { RefreshPackage(DeletedPackage->GetName()); }
}

// Queries

TArray<UPackage*> FAssetRegistryImpl::GetAuthoritativePackages() const
{
	TArray<UObject*> Packages;
	// Class defaults, garbage and transient packages are left out by flag, since they do not stand
	// for content.
	GetObjectsOfClass(UPackage::StaticClass(), Packages, false, RF_ClassDefaultObject | RF_MirroredGarbage | RF_Transient);
	TArray<UPackage*> Result;
	for (UObject* Object : Packages)
	{
		UPackage* Package = static_cast<UPackage*>(Object);
		if (Package->HasAnyPackageFlags(PKG_CompiledIn)) { continue; }
		// A partly loaded package does not count: it may lack some of its objects, so its saved
		// summary answers instead. A newly created one counts because memory is where its content
		// is.
		if (Package->IsFullyLoaded() || Package->HasAnyPackageFlags(PKG_NewlyCreated)) { Result.Add(Package); }
	}
	return Result;
}

// Collects the given classes and their subclasses, leaving out the excluded classes together with
// everything derived from them.
void FAssetRegistryImpl::GetDerivedClassNames(const TArray<FTopLevelAssetPath>& ClassNames, const TSet<FTopLevelAssetPath>& ExcludedClassNames,
	TSet<FTopLevelAssetPath>& OutDerivedClassNames) const
{
	TArray<UClass*> Excluded;
	for (const FTopLevelAssetPath& Path : ExcludedClassNames)
	{
		// An excluded class that cannot be found is left out of this list, but its path still
		// excludes by name.
		if (UClass* Class = UE::CoreUObject::Private::FindClass(*Path.ToString())) { Excluded.Add(Class); }
	}
	auto IsExcluded = [&](const UClass* Class) {
		return ExcludedClassNames.Contains(FTopLevelAssetPath(Class))
			|| Excluded.ContainsByPredicate([&](const UClass* Base) { return Class->IsChildOf(Base); });
	};
	for (const FTopLevelAssetPath& Path : ClassNames)
	{
		UClass* Class = UE::CoreUObject::Private::FindClass(*Path.ToString());
		if (!Class)
		{
			// A class that is not in memory has no subclasses to ask for, so its name alone goes
			// in; assets on disk can still match it.
			if (!ExcludedClassNames.Contains(Path)) { OutDerivedClassNames.Add(Path); }
			continue;
		}
		// An excluded class ends its whole branch, because its subclasses would be excluded too.
		if (IsExcluded(Class)) { continue; }
		OutDerivedClassNames.Add(Path);
		TArray<UClass*> Derived;
		GetDerivedClasses(Class, Derived, true);
		for (const UClass* Child : Derived)
		{
			if (!IsExcluded(Child)) { OutDerivedClassNames.Add(FTopLevelAssetPath(Child)); }
		}
	}
}

TArray<FAssetData> FAssetRegistryImpl::Collect(const FARFilter& Filter) const
{
	// The class set is worked out once, before assets are looked at. The exclusion set has an
	// effect just when subclasses are asked for.
	TSet<FTopLevelAssetPath> Classes;
	if (Filter.ClassPaths.Num() > 0)
	{
		if (Filter.bRecursiveClasses) { GetDerivedClassNames(Filter.ClassPaths, Filter.RecursiveClassPathsExclusionSet, Classes); }
		else { Classes.Append(TArray<FTopLevelAssetPath>(Filter.ClassPaths)); }
	}
	TArray<FString> Folders;
	for (const FName& Path : Filter.PackagePaths) { Folders.Add(WithoutTrailingSlash(Path.ToString())); }
	TSet<FString> ObjectPaths;
	for (const FSoftObjectPath& Path : Filter.SoftObjectPaths) { ObjectPaths.Add(Path.GetAssetPathString()); }

	// An empty part of the filter lets everything through. Within one part a single match is
	// enough, but the package names and the folders must both agree.
	auto PackagePasses = [&](FName PackageName) {
		if (Filter.PackageNames.Num() > 0 && !Filter.PackageNames.Contains(PackageName)) { return false; }
		if (Folders.Num() == 0) { return true; }
		const FString PackagePath = FPackageName::GetLongPackagePath(PackageName.ToString());
		return Folders.ContainsByPredicate([&](const FString& Folder) { return IsUnderPath(PackagePath, Folder, Filter.bRecursivePaths); });
	};
	auto AssetPasses = [&](const FAssetData& Asset) {
		if (Filter.ClassPaths.Num() > 0 && !Classes.Contains(Asset.AssetClassPath)) { return false; }
		if (ObjectPaths.Num() > 0 && !ObjectPaths.Contains(Asset.GetObjectPathString())) { return false; }
		if (Filter.TagsAndValues.Num() == 0) { return true; }
		for (const TPair<FName, TOptional<FString>>& Wanted : Filter.TagsAndValues)
		{
			const FAssetDataTagMapFindResult Found = Asset.TagsAndValues.FindTag(Wanted.Key);
			// One matching tag is enough. A wanted tag without a value asks merely that the asset
			// has the tag.
			if (Found.IsSet() && (!Wanted.Value.IsSet() || Found.GetValue() == Wanted.Value.GetValue())) { return true; }
		}
		return false;
	};

	TArray<FAssetData> Result;
	TSet<FName> InMemory;
	if (!Filter.bIncludeOnlyOnDiskAssets)
	{
		for (UPackage* Package : GetAuthoritativePackages())
		{
			// The package is noted before the filter is applied, so its saved summary is passed
			// over below in either case. An asset removed in memory but still in the file
			// therefore does not come back from disk. When just the disk is asked for, this set
			// stays empty.
			InMemory.Add(Package->GetFName());
			if (!PackagePasses(Package->GetFName())) { continue; }
			TArray<UObject*> Inners;
			// False limits this to objects directly in the package, not those nested inside
			// others.
			GetObjectsWithOuter(Package, Inners, false);
			for (const UObject* Object : Inners)
			{
				if (!Object->IsAsset()) { continue; }
				// The class is checked before the asset data is made, because making it collects
				// the object's tags.
				if (Filter.ClassPaths.Num() > 0 && !Classes.Contains(FTopLevelAssetPath(Object->GetClass()))) { continue; }
				FAssetData Asset(Object);
				if (AssetPasses(Asset)) { Result.Add(MoveTemp(Asset)); }
			}
		}
	}
	{
		FScopeLock Guard(&Lock);
		for (const TPair<FName, FPackageSummary>& Pair : OnDisk)
		{
			if (InMemory.Contains(Pair.Key) || !PackagePasses(Pair.Key)) { continue; }
			TOptional<FName> PackagePath;
			for (const FPackageSummaryAsset& Summary : Pair.Value.Assets)
			{
				if (Filter.ClassPaths.Num() > 0 && !Classes.Contains(Summary.ClassPath)) { continue; }
				// Made at the first asset whose class passes, then reused for the rest of the
				// package.
				if (!PackagePath.IsSet()) { PackagePath = PackagePathOf(Pair.Value); }
				FAssetData Asset = MakeDiskAssetData(Pair.Value, PackagePath.GetValue(), Summary);
				if (AssetPasses(Asset)) { Result.Add(MoveTemp(Asset)); }
			}
		}
	}
	// Each object path is made once, not once per comparison.
	TArray<TPair<FString, int32>> Keys;
	Keys.Reserve(Result.Num());
	for (int32 Index = 0; Index < Result.Num(); ++Index) { Keys.Emplace(Result[Index].GetObjectPathString(), Index); }
	// The keys are sorted, not the assets: each key carries the index of its asset, and each index
	// occurs once, so no asset is moved from twice below. The order by object path makes answers
	// independent of the order in the maps.
	Keys.Sort([](const TPair<FString, int32>& A, const TPair<FString, int32>& B) { return A.Key < B.Key; });
	TArray<FAssetData> Ordered;
	Ordered.Reserve(Result.Num());
	for (const TPair<FString, int32>& Key : Keys) { Ordered.Add(MoveTemp(Result[Key.Value])); }
	return Ordered;
}

bool FAssetRegistryImpl::GetAssets(const FARFilter& Filter, TArray<FAssetData>& OutAssetData, bool) const
{
	CountQuery();
	// Found assets are appended, so what the caller had in the array stays. The result is true
	// even when nothing matched.
	OutAssetData.Append(Collect(Filter));
	return true;
}

bool FAssetRegistryImpl::GetAssetsByPath(FName PackagePath, TArray<FAssetData>& OutAssetData, bool bRecursive, bool bIncludeOnlyOnDiskAssets) const
{
	FARFilter Filter;
	Filter.PackagePaths.Add(PackagePath);
	Filter.bRecursivePaths = bRecursive;
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	return GetAssets(Filter, OutAssetData, true);
}

bool FAssetRegistryImpl::GetAssetsByPackageName(FName PackageName, TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets) const
{
	FARFilter Filter;
	Filter.PackageNames.Add(PackageName);
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	return GetAssets(Filter, OutAssetData, true);
}

bool FAssetRegistryImpl::GetAssetsByClass(FTopLevelAssetPath ClassPathName, TArray<FAssetData>& OutAssetData, bool bSearchSubClasses) const
{
	FARFilter Filter;
	Filter.ClassPaths.Add(ClassPathName);
	Filter.bRecursiveClasses = bSearchSubClasses;
	return GetAssets(Filter, OutAssetData, true);
}

bool FAssetRegistryImpl::GetAssetsByTagValues(const TMultiMap<FName, FString>& AssetTagsAndValues, TArray<FAssetData>& OutAssetData) const
{
	FARFilter Filter;
	for (const TPair<FName, FString>& Pair : AssetTagsAndValues) { Filter.TagsAndValues.Add(Pair.Key, TOptional<FString>(Pair.Value)); }
	// An empty filter would match every asset, so no tags means no results; the query is still
	// counted.
	if (Filter.TagsAndValues.Num() == 0) { CountQuery(); return true; }
	return GetAssets(Filter, OutAssetData, true);
}

bool FAssetRegistryImpl::GetAllAssets(TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets) const
{
	FARFilter Filter;
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	return GetAssets(Filter, OutAssetData, true);
}

FAssetData FAssetRegistryImpl::GetAssetByObjectPath(const FSoftObjectPath& ObjectPath, bool bIncludeOnlyOnDiskAssets, bool) const
{
	// A null path is answered at once and still counted as a query.
	if (ObjectPath.IsNull()) { CountQuery(); return FAssetData(); }
	FARFilter Filter;
	// The package name narrows the search first, so asset data is made for that one package
	// instead of the whole registry.
	Filter.PackageNames.Add(FName(*ObjectPath.GetLongPackageName()));
	Filter.SoftObjectPaths.Add(ObjectPath);
	Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
	TArray<FAssetData> Found;
	GetAssets(Filter, Found, true);
	return Found.Num() > 0 ? Found[0] : FAssetData();
}

bool FAssetRegistryImpl::HasAssets(FName PackagePath, bool bRecursive) const
{
	TArray<FAssetData> Found;
	GetAssetsByPath(PackagePath, Found, bRecursive, false);
	return Found.Num() > 0;
}

// Takes the dependencies from the live package or the saved summary; false means that neither is
// there.
bool FAssetRegistryImpl::FindDependencies(FName PackageName, TArray<FName>& OutHard, TArray<FName>& OutSoft) const
{
	const UPackage* Live = FindPackage(nullptr, *PackageName.ToString());
	const bool bLive = Live && IsValid(Live) && (Live->IsFullyLoaded() || Live->HasAnyPackageFlags(PKG_NewlyCreated));
	FScopeLock Guard(&Lock);
	const FPackageSummary* Saved = OnDisk.Find(PackageName);
	// A package changed in memory (a reference moved by a rename) answers as it is now.
	if (bLive && (Live->IsDirty() || !Saved))
	{
		GetPackageDependencies(Live, OutHard, OutSoft);
		return true;
	}
	if (!Saved) { return false; }
	OutHard = Saved->HardDependencies;
	OutSoft = Saved->SoftDependencies;
	return true;
}

bool FAssetRegistryImpl::GetDependencies(FName PackageName, TArray<FName>& OutDependencies, UE::AssetRegistry::EDependencyCategory Category,
	const UE::AssetRegistry::FDependencyQuery& Flags) const
{
	CountQuery();
	if (!EnumHasAnyFlags(Category, UE::AssetRegistry::EDependencyCategory::Package)) { return false; }
	TArray<FName> Hard;
	TArray<FName> Soft;
	if (!FindDependencies(PackageName, Hard, Soft)) { return false; }
	const bool bHardOnly = EnumHasAnyFlags(Flags.Flags, UE::AssetRegistry::EDependencyQuery::Hard);
	const bool bSoftOnly = EnumHasAnyFlags(Flags.Flags, UE::AssetRegistry::EDependencyQuery::Soft);
	// With neither flag or with both, both lists are added; with Hard alone just the first, with
	// Soft alone just the second. A package in both lists is added once.
	if (!bSoftOnly || bHardOnly) { for (const FName& Name : Hard) { OutDependencies.AddUnique(Name); } }
	if (!bHardOnly || bSoftOnly) { for (const FName& Name : Soft) { OutDependencies.AddUnique(Name); } }
	return true;
}

// There is no reverse index: the dependencies of every candidate package are looked up and
// searched for the name, so the cost grows with the number of packages.
bool FAssetRegistryImpl::GetReferencers(FName PackageName, TArray<FName>& OutReferencers, UE::AssetRegistry::EDependencyCategory Category,
	const UE::AssetRegistry::FDependencyQuery& Flags) const
{
	CountQuery();
	if (!EnumHasAnyFlags(Category, UE::AssetRegistry::EDependencyCategory::Package)) { return false; }
	TArray<FName> Candidates;
	{
		FScopeLock Guard(&Lock);
		// The names are copied so that the lock can be released; FindDependencies takes it again
		// for each candidate.
		OnDisk.GenerateKeyArray(Candidates);
	}
	// Brings in live packages that have not been saved yet.
	for (const UPackage* Package : GetAuthoritativePackages()) { Candidates.AddUnique(Package->GetFName()); }
	const bool bHardOnly = EnumHasAnyFlags(Flags.Flags, UE::AssetRegistry::EDependencyQuery::Hard);
	const bool bSoftOnly = EnumHasAnyFlags(Flags.Flags, UE::AssetRegistry::EDependencyQuery::Soft);
	for (const FName& Candidate : Candidates)
	{
		// A package is not reported as its own referencer.
		if (Candidate == PackageName) { continue; }
		TArray<FName> Hard;
		TArray<FName> Soft;
		if (!FindDependencies(Candidate, Hard, Soft)) { continue; }
		const bool bRefers = ((!bSoftOnly || bHardOnly) && Hard.Contains(PackageName)) || ((!bHardOnly || bSoftOnly) && Soft.Contains(PackageName));
		if (bRefers) { OutReferencers.AddUnique(Candidate); }
	}
	return true;
}

// Folders

void FAssetRegistryImpl::GetSubPaths(const FString& InBasePath, TArray<FString>& OutPathList, bool bInRecurse) const
{
	const FString Base = WithoutTrailingSlash(InBasePath);
	TSet<FString> All;
	{
		FScopeLock Guard(&Lock);
		// A copy is extended with the folders of live packages below, so a query leaves the
		// registry's own set unchanged.
		All = Paths;
	}
	for (const UPackage* Package : GetAuthoritativePackages())
	{
		FString Path = FPackageName::GetLongPackagePath(Package->GetName());
		while (Path.Len() > 1 && !All.Contains(Path))
		{
			All.Add(Path);
			Path = FPackageName::GetLongPackagePath(Path);
		}
	}
	TArray<FString> Found;
	for (const FString& Path : All)
	{
		if (!Path.StartsWith(Base + TEXT("/"))) { continue; }
		// With base /Game, the folder /Game/Props/Wood leaves Props/Wood; the slash in it shows a
		// deeper level, which is passed over without recursion.
		if (!bInRecurse && Path.Mid(Base.Len() + 1).Contains(TEXT("/"))) { continue; }
		Found.Add(Path);
	}
	Found.Sort();
	OutPathList.Append(Found);
}

bool FAssetRegistryImpl::PathExists(const FString& PathToTest) const
{
	// The stored folders are asked first, then the live packages, and the file system last.
	const FString Path = WithoutTrailingSlash(PathToTest);
	{
		FScopeLock Guard(&Lock);
		if (Paths.Contains(Path)) { return true; }
	}
	for (const UPackage* Package : GetAuthoritativePackages())
	{
		// A folder above a live package's folder exists as well, hence the recursive match.
		if (IsUnderPath(FPackageName::GetLongPackagePath(Package->GetName()), Path, true)) { return true; }
	}
	FString Filename;
	// Finds a folder made on disk since the last scan; it is not added to the known paths.
	return FPackageName::TryConvertLongPackageNameToFilename(Path + TEXT("/X"), Filename) && IFileManager::Get().DirectoryExists(*FPaths::GetPath(Filename));
}

bool FAssetRegistryImpl::AddPath(const FString& PathToAdd)
{
	const FString Path = WithoutTrailingSlash(PathToAdd);
	if (!FPackageName::IsValidPath(Path)) { return false; }
	FScopeLock Guard(&Lock);
	bool bKnown = false;
	Paths.Add(Path, &bKnown);
	// Given the folder itself, this starts at its parent and adds the parents that are missing.
	// The result tells whether the folder itself was new.
	AddPackagePaths(Path);
	return !bKnown;
}

bool FAssetRegistryImpl::RemovePath(const FString& PathToRemove)
{
	const FString Path = WithoutTrailingSlash(PathToRemove);
	FScopeLock Guard(&Lock);
	const int32 Before = Paths.Num();
	// Array gives a copy, so removing from the set does not disturb the loop. Subfolders go too,
	// but the stored packages in them stay.
	for (const FString& Known : Paths.Array())
	{
		if (IsUnderPath(Known, Path, true)) { Paths.Remove(Known); }
	}
	return Paths.Num() != Before;
}

// Test seams

void FAssetRegistryImpl::BeginLoading()
{
	bLoading = true;
}

void FAssetRegistryImpl::FinishLoading()
{
	ScanMounts();
	// The flag goes down before the broadcast, so a listener finds the loading finished.
	bLoading = false;
	FilesLoadedEvent.Broadcast();
}

void FAssetRegistryImpl::Reset()
{
	{
		// The scope ends before ScanMounts, which takes the lock itself. Clearing LastRenamed lets
		// the same rename be announced again.
		FScopeLock Guard(&Lock);
		OnDisk.Reset();
		Paths.Reset();
		KnownAssets.Reset();
		LastRenamed.Reset();
	}
	QueryCount.store(0);
	bLoading = true;
	ScanMounts();
	bLoading = false;
	// As a registry made afresh does once its scan is done: listeners start again from here.
	FilesLoadedEvent.Broadcast();
}
