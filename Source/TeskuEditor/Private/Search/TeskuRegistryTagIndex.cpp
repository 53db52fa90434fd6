#include "Search/TeskuRegistryTagIndex.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Search/TeskuRegistryListeners.h"
#include "UObject/Package.h"
#include "UObject/UObjectHash.h"

#include <algorithm>
#include <cstring>

namespace Tesku::Private::RegistryTagIndex
{
	/** The keys a stored value answers to: the whole value and each trimmed item of its comma list. */
	TArray<FString> KeysOf(const FString& Stored)
	{
		TArray<FString> Keys;
		Keys.Add(Stored);
		TArray<FString> Items;
		Stored.ParseIntoArray(Items, TEXT(","), true);
		for (const FString& Item : Items) { Keys.AddUnique(Item.TrimStartAndEnd()); }
		return Keys;
	}

	/** Lower-case keys compared exactly sort as the paths compared without case, at a fraction of the cost. */
	bool KeyBefore(const TCHAR* KeyA, int32 LenA, const TCHAR* KeyB, int32 LenB)
	{
		const int32 Common = FMath::Min(LenA, LenB);
		int32 Index = 0;
		// Paths share long folder prefixes: step over them four units at a time.
		for (uint64 WordA = 0, WordB = 0; Index + 4 <= Common; Index += 4)
		{
			std::memcpy(&WordA, KeyA + Index, sizeof(WordA));
			std::memcpy(&WordB, KeyB + Index, sizeof(WordB));
			if (WordA != WordB) { break; }
		}
		for (; Index < Common; ++Index)
		{
			if (KeyA[Index] != KeyB[Index]) { return KeyA[Index] < KeyB[Index]; }
		}
		return LenA < LenB;
	}

	bool KeyBefore(const FString& A, const FString& B) { return KeyBefore(*A, A.Len(), *B, B.Len()); }
}

FTeskuRegistryTagIndex& FTeskuRegistryTagIndex::Get()
{
	static FTeskuRegistryTagIndex Index;
	return Index;
}

bool FTeskuRegistryTagIndex::ValueMatches(const FString& Stored, const FString& Wanted)
{
	if (Wanted == TEXT("*") || Stored.Equals(Wanted, ESearchCase::IgnoreCase)) { return true; }
	TArray<FString> Parts;
	Stored.ParseIntoArray(Parts, TEXT(","), true);
	for (const FString& Part : Parts)
	{
		if (Part.TrimStartAndEnd().Equals(Wanted, ESearchCase::IgnoreCase)) { return true; }
	}
	return false;
}

bool FTeskuRegistryTagIndex::IsInFolder(const FString& PackagePath, const FString& Folder)
{
	return PackagePath == Folder || PackagePath.StartsWith(Folder + TEXT("/"));
}

TArray<FAssetData> FTeskuRegistryTagIndex::Find(const TArray<FWantedTag>& Wanted)
{
	return Copies(Sorted(Matching(Wanted)));
}

TArray<FTeskuRegistryTagIndex::FHeld> FTeskuRegistryTagIndex::FindHeld(const TArray<FWantedTag>& Wanted, bool& bOutInPackageOrder)
{
	const TArray<int32> Order = Sorted(Matching(Wanted), &bOutInPackageOrder);
	TArray<FHeld> Held;
	Held.Reserve(Order.Num());
	for (const int32 Slot : Order)
	{
		const FRecord& Record = Records[Slot];
		Held.Add({&Record.Data, *Record.SortKey, Record.PackageLen});
	}
	return Held;
}

bool FTeskuRegistryTagIndex::PackageBefore(const FHeld& A, const FHeld& B)
{
	return Tesku::Private::RegistryTagIndex::KeyBefore(A.PackageKey, A.PackageKeyLen, B.PackageKey, B.PackageKeyLen);
}

TArray<int32> FTeskuRegistryTagIndex::Matching(const TArray<FWantedTag>& Wanted)
{
	Build();
	if (Wanted.IsEmpty()) { return TArray<int32>(); }
	// Start from the smallest posting, then keep what every other tag also holds.
	TArray<const TSet<int32>*> Sets;
	for (const FWantedTag& Tag : Wanted)
	{
		const TSet<int32>* Set = nullptr;
		if (Tag.Value == TEXT("*")) { Set = Holders.Find(Tag.Key); }
		else if (const TMap<FString, TSet<int32>>* Values = Postings.Find(Tag.Key)) { Set = Values->Find(Tag.Value); }
		if (!Set) { return TArray<int32>(); }
		Sets.Add(Set);
	}
	Sets.Sort([](const TSet<int32>& A, const TSet<int32>& B) { return A.Num() < B.Num(); });
	TArray<int32> Slots;
	Slots.Reserve(Sets[0]->Num());
	for (const int32 Slot : *Sets[0])
	{
		bool bInAll = true;
		for (int32 Other = 1; Other < Sets.Num() && bInAll; ++Other) { bInAll = Sets[Other]->Contains(Slot); }
		if (bInAll) { Slots.Add(Slot); }
	}
	return Slots;
}

TArray<FAssetData> FTeskuRegistryTagIndex::UnderFolder(const FString& Folder)
{
	Build();
	TArray<int32> Slots;
	for (const TPair<FString, int32>& Entry : SlotOfPath)
	{
		if (IsInFolder(Records[Entry.Value].Data.PackagePath.ToString(), Folder)) { Slots.Add(Entry.Value); }
	}
	return Copies(Sorted(Slots));
}

int32 FTeskuRegistryTagIndex::Num()
{
	Build();
	return SlotOfPath.Num();
}

void FTeskuRegistryTagIndex::Shutdown()
{
	if (bBound)
	{
		TeskuRegistryListeners::UnbindAll(this);
		UPackage::PackageSavedWithContextEvent.Remove(SavedHandle);
		SavedHandle.Reset();
		bBound = false;
	}
	Forget();
}

void FTeskuRegistryTagIndex::Forget()
{
	Records.Empty();
	FreeSlots.Empty();
	SlotOfPath.Empty();
	Postings.Empty();
	Holders.Empty();
	AllInOrder.Empty();
	PackageBreaks = 0;
	bOrderStale = false;
	OrderMoves = 0;
	bBuilt = false;
}

void FTeskuRegistryTagIndex::Build()
{
	check(IsInGameThread());
	Bind();
	if (bBuilt) { return; }
	const IAssetRegistry* Registry = IAssetRegistry::Get();
	if (!Registry) { return; }
	TArray<FAssetData> All;
	Registry->GetAllAssets(All);
	bBuilt = true;
	for (const FAssetData& Data : All) { Upsert(Data); }
}

void FTeskuRegistryTagIndex::Bind()
{
	if (bBound) { return; }
	IAssetRegistry* Registry = IAssetRegistry::Get();
	if (!Registry) { return; }
	bBound = true;
	Registry->OnAssetAdded().AddRaw(this, &FTeskuRegistryTagIndex::HandleAdded);
	Registry->OnAssetRemoved().AddRaw(this, &FTeskuRegistryTagIndex::HandleRemoved);
	Registry->OnAssetUpdated().AddRaw(this, &FTeskuRegistryTagIndex::HandleAdded);
	Registry->OnAssetRenamed().AddRaw(this, &FTeskuRegistryTagIndex::HandleRenamed);
	Registry->OnFilesLoaded().AddRaw(this, &FTeskuRegistryTagIndex::Forget);
	SavedHandle = UPackage::PackageSavedWithContextEvent.AddRaw(this, &FTeskuRegistryTagIndex::HandleSaved);
}

void FTeskuRegistryTagIndex::Upsert(const FAssetData& Data)
{
	using namespace Tesku::Private::RegistryTagIndex;
	// Until the first use builds from the registry, events have nothing to keep.
	if (!bBuilt || !Data.IsValid()) { return; }
	const FString ObjectPath = Data.GetObjectPathString();
	Remove(ObjectPath);
	const int32 Slot = FreeSlots.IsEmpty() ? Records.AddDefaulted() : FreeSlots.Pop(false);
	FRecord& Record = Records[Slot];
	Record.Data = Data;
	Record.ObjectPath = ObjectPath;
	Record.SortKey = ObjectPath.ToLower();
	Record.PackageLen = FMath::Min(Data.PackageName.ToString().Len(), Record.SortKey.Len());
	Record.Keys.Reset();
	for (const auto& Tag : Data.TagsAndValues)
	{
		Holders.FindOrAdd(Tag.Key).Add(Slot);
		TMap<FString, TSet<int32>>& Values = Postings.FindOrAdd(Tag.Key);
		for (FString& Key : KeysOf(Tag.Value.AsString()))
		{
			Values.FindOrAdd(Key).Add(Slot);
			Record.Keys.Emplace(Tag.Key, MoveTemp(Key));
		}
	}
	SlotOfPath.Add(ObjectPath, Slot);
	Place(Slot);
}

void FTeskuRegistryTagIndex::Remove(const FString& ObjectPath)
{
	int32 Slot = INDEX_NONE;
	if (!SlotOfPath.RemoveAndCopyValue(ObjectPath, Slot)) { return; }
	Unplace(Slot);
	FRecord& Record = Records[Slot];
	for (const TPair<FName, FString>& Key : Record.Keys)
	{
		if (TSet<int32>* Holding = Holders.Find(Key.Key)) { Holding->Remove(Slot); }
		TMap<FString, TSet<int32>>* Values = Postings.Find(Key.Key);
		TSet<int32>* Set = Values ? Values->Find(Key.Value) : nullptr;
		if (!Set) { continue; }
		Set->Remove(Slot);
		if (Set->IsEmpty()) { Values->Remove(Key.Value); }
	}
	Record = FRecord();
	FreeSlots.Add(Slot);
}

void FTeskuRegistryTagIndex::HandleRemoved(const FAssetData& Data)
{
	if (bBuilt && Data.IsValid()) { Remove(Data.GetObjectPathString()); }
}

void FTeskuRegistryTagIndex::HandleRenamed(const FAssetData& Data, const FString& OldObjectPath)
{
	if (!bBuilt) { return; }
	Remove(OldObjectPath);
	Upsert(Data);
}

void FTeskuRegistryTagIndex::HandleSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context)
{
	// The saved tags are the registry's from now on, also when nothing announced them before.
	if (!bBuilt || !Package) { return; }
	TArray<UObject*> Inside;
	GetObjectsWithOuter(Package, Inside, false);
	for (const UObject* Object : Inside)
	{
		if (IsValid(Object) && Object->IsAsset()) { Upsert(FAssetData(Object)); }
	}
}

void FTeskuRegistryTagIndex::SortSlots(TArray<int32>& Slots) const
{
	using namespace Tesku::Private::RegistryTagIndex;
	// The keys are sorted beside their slots so that a comparison reads the two texts only, not
	// the two records around them.
	struct FKeyed
	{
		const FString* Key;
		int32 Slot;
	};
	TArray<FKeyed> Keyed;
	Keyed.Reserve(Slots.Num());
	for (const int32 Slot : Slots) { Keyed.Add({&Records[Slot].SortKey, Slot}); }
	Keyed.Sort([](const FKeyed& A, const FKeyed& B) { return KeyBefore(*A.Key, *B.Key); });
	for (int32 Index = 0; Index < Keyed.Num(); ++Index) { Slots[Index] = Keyed[Index].Slot; }
}

void FTeskuRegistryTagIndex::Place(int32 Slot)
{
	if (bOrderStale) { return; }
	// Records most often come in path order and go at or near the end; one placed further in moves
	// the order behind it, so past a budget of moves the order is made again on the next large answer.
	const FString& Key = Records[Slot].SortKey;
	const int32 Index = PlaceOf(Key);
	if (!SpendMoves(AllInOrder.Num() - Index)) { return; }
	if (Index > 0 && Index < AllInOrder.Num()) { PackageBreaks -= BreaksPackageOrder(Index) ? 1 : 0; }
	AllInOrder.Insert(Slot, Index);
	PackageBreaks += BreaksAround(Index);
}

void FTeskuRegistryTagIndex::Unplace(int32 Slot)
{
	using namespace Tesku::Private::RegistryTagIndex;
	if (bOrderStale) { return; }
	const FString& Key = Records[Slot].SortKey;
	int32 Index = PlaceOf(Key);
	// Paths that differ only in case share a key; the slot is among them.
	while (Index < AllInOrder.Num() && AllInOrder[Index] != Slot && !KeyBefore(Key, Records[AllInOrder[Index]].SortKey)) { ++Index; }
	if (Index == AllInOrder.Num() || AllInOrder[Index] != Slot)
	{
		MarkOrderStale();
		return;
	}
	if (!SpendMoves(AllInOrder.Num() - Index - 1)) { return; }
	PackageBreaks -= BreaksAround(Index);
	AllInOrder.RemoveAt(Index);
	if (Index > 0 && Index < AllInOrder.Num()) { PackageBreaks += BreaksPackageOrder(Index) ? 1 : 0; }
}

bool FTeskuRegistryTagIndex::BreaksPackageOrder(int32 Index) const
{
	using namespace Tesku::Private::RegistryTagIndex;
	const FRecord& Before = Records[AllInOrder[Index - 1]];
	const FRecord& After = Records[AllInOrder[Index]];
	return KeyBefore(*After.SortKey, After.PackageLen, *Before.SortKey, Before.PackageLen);
}

int32 FTeskuRegistryTagIndex::BreaksAround(int32 Index) const
{
	return (Index > 0 && BreaksPackageOrder(Index) ? 1 : 0) + (Index + 1 < AllInOrder.Num() && BreaksPackageOrder(Index + 1) ? 1 : 0);
}

int32 FTeskuRegistryTagIndex::PlaceOf(const FString& Key) const
{
	using namespace Tesku::Private::RegistryTagIndex;
	if (AllInOrder.IsEmpty() || KeyBefore(Records[AllInOrder.Last()].SortKey, Key)) { return AllInOrder.Num(); }
	const int32* Begin = AllInOrder.GetData();
	return int32(std::lower_bound(Begin, Begin + AllInOrder.Num(), Key,
		[this](int32 Listed, const FString& Wanted) { return KeyBefore(Records[Listed].SortKey, Wanted); }) - Begin);
}

bool FTeskuRegistryTagIndex::SpendMoves(int32 Moved)
{
	// Moving a slot costs far less than a comparison of two paths: a thousand times the records
	// moved still costs less than sorting them all again.
	OrderMoves += Moved;
	if (OrderMoves <= int64(MovesPerRecord) * (SlotOfPath.Num() + 1)) { return true; }
	MarkOrderStale();
	return false;
}

void FTeskuRegistryTagIndex::MarkOrderStale()
{
	bOrderStale = true;
	AllInOrder.Empty();
	PackageBreaks = 0;
}

TArray<int32> FTeskuRegistryTagIndex::Sorted(const TArray<int32>& Slots, bool* bOutInPackageOrder)
{
	if (bOutInPackageOrder) { *bOutInPackageOrder = false; }
	// The registry's own order: object paths, without case. A large answer is read off the order
	// of every record, kept as records come and go (made again here once it went stale); a small one is sorted by itself.
	TArray<int32> Order;
	if (Slots.IsEmpty()) { return Order; }
	if (Slots.Num() * 8 < SlotOfPath.Num())
	{
		Order = Slots;
		SortSlots(Order);
	}
	else
	{
		if (bOrderStale)
		{
			AllInOrder.Reset(SlotOfPath.Num());
			for (const TPair<FString, int32>& Entry : SlotOfPath) { AllInOrder.Add(Entry.Value); }
			SortSlots(AllInOrder);
			PackageBreaks = 0;
			for (int32 Index = 1; Index < AllInOrder.Num(); ++Index) { PackageBreaks += BreaksPackageOrder(Index) ? 1 : 0; }
			bOrderStale = false;
			OrderMoves = 0;
		}
		// A part of an order in package order is in package order too.
		if (bOutInPackageOrder) { *bOutInPackageOrder = PackageBreaks == 0; }
		TArray<uint8> Wanted;
		Wanted.Init(0, Records.Num());
		for (const int32 Slot : Slots) { Wanted[Slot] = 1; }
		Order.Reserve(Slots.Num());
		for (const int32 Slot : AllInOrder)
		{
			if (Wanted[Slot] != 0) { Order.Add(Slot); }
		}
	}
	return Order;
}

TArray<FAssetData> FTeskuRegistryTagIndex::Copies(const TArray<int32>& Order) const
{
	TArray<FAssetData> Result;
	Result.Reserve(Order.Num());
	for (const int32 Slot : Order) { Result.Add(Records[Slot].Data); }
	return Result;
}
