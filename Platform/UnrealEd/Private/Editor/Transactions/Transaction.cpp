#include "Editor/Transaction.h"

#include "Components/ActorComponent.h"
#include "Engine/Level.h"
#include "GameFramework/Actor.h"
#include "Templates/Casts.h"
#include "UObject/GCObject.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectHash.h"

#include <algorithm>
#include <iterator>

void FTransaction::ApplyActorsChange(FRecord& Record)
{
	ULevel* Level = Cast<ULevel>(Record.Object);
	if (!Level) { return; }
	FActorsChange& Change = *Record.Actors;
	TArray<AActor*>& Actors = Level->Actors;
	const int32 At = FMath::Clamp(Change.ActorsChangeAt, 0, Actors.Num());
	bool bInPlace = At + Change.PresentActors.Num() <= Actors.Num();
	for (int32 Index = 0; bInPlace && Index < Change.PresentActors.Num(); ++Index) { bInPlace = Actors[At + Index] == Change.PresentActors[Index]; }
	if (bInPlace) { Actors.RemoveAt(At, Change.PresentActors.Num()); }
	else
	{
		// The list moved outside the history: take the step's actors out wherever they are.
		for (AActor* Actor : Change.PresentActors) { Actors.RemoveSingle(Actor); }
	}
	Actors.Insert(Change.StoredActors, FMath::Min(At, Actors.Num()));
	Swap(Change.StoredActors, Change.PresentActors);
}

FTransaction::FTransaction(const TCHAR* InContext, const FText& InTitle, UObject* InPrimaryObject)
	: Context(InContext ? InContext : TEXT("")), Title(InTitle), PrimaryObject(InPrimaryObject)
{
}

int64 FTransaction::GetStoredBytes() const
{
	int64 Bytes = 0;
	for (const FRecord& Record : Records)
	{
		Bytes += Record.State.GetStoredBytes();
		if (const FActorsChange* Change = Record.Actors.Get())
		{
			Bytes += (int64)(Change->StoredActors.Num() + Change->PresentActors.Num() + Change->ActorsAtSave.Num()) * (int64)sizeof(AActor*);
		}
	}
	return Bytes;
}

bool FTransaction::ContainsObject(const UObject* Object) const
{
	return RecordIndex.Contains(Object);
}

FTransaction::FRecord& FTransaction::FRecords::Add()
{
	const int32 Block = BlockOf(Count);
	if (Block == Blocks.Num())
	{
		// Reserved whole and never grown past it, so the records already held stay where they are.
		Blocks.AddDefaulted();
		Blocks.Last().Reserve(Block == 0 ? FirstBlock : FirstBlock << (Block - 1));
	}
	++Count;
	return Blocks[Block].AddDefaulted_GetRef();
}

bool FTransaction::EnterRecord(const UObject* Object)
{
	// One look-up finds a recorded object and enters a new one: each object is met once per step.
	int32& Index = RecordIndex.FindOrAdd(Object, INDEX_NONE);
	if (Index != INDEX_NONE) { return false; }
	Index = GetRecordCount();
	return true;
}

FTransaction::FRecord& FTransaction::AddRecord(UObject* Object)
{
	FRecord& Record = Records.Add();
	Record.Object = Object;
	Record.Weak = Object;
	Record.Package = Object->GetPackage();
	// A step's records mostly share one package: its name is made and kept once, not per object.
	const FRecord* Previous = GetRecordCount() > 1 ? &Records[GetRecordCount() - 2] : nullptr;
	if (Previous && Previous->Package == Record.Package) { Record.PackageName = Previous->PackageName; }
	else
	{
		Record.PackageName = PackageNames.Num();
		PackageNames.Add(Record.Package ? Record.Package->GetName() : FString());
	}
	return Record;
}

void FTransaction::SaveObject(UObject* Object)
{
	if (!Object || !EnterRecord(Object)) { return; }
	FRecord& Record = AddRecord(Object);
	Record.State = FTransactionObjectState::Write(Object);
	Record.bStoredGarbage = !IsValid(Object);
	if (const ULevel* Level = Cast<ULevel>(Object))
	{
		Record.Actors = MakeUnique<FActorsChange>();
		Record.Actors->bHasActorsAtSave = true;
		Record.Actors->ActorsAtSave = Level->Actors;
	}
	// An actor's place and shape live in its components: a change to the actor records them too.
	if (const AActor* Actor = Cast<AActor>(Object))
	{
		for (UActorComponent* Component : Actor->GetComponents())
		{
			if (Component->HasAnyFlags(RF_Transactional)) { SaveObject(Component); }
		}
	}
}

void FTransaction::SaveNewObject(UObject* Object)
{
	if (!Object || !EnterRecord(Object)) { return; }
	// Before the step the object did not exist: undo leaves it garbage.
	FRecord& Record = AddRecord(Object);
	Record.bStoredGarbage = true;
}

void FTransaction::StoreUndo(UObject* Object, TUniquePtr<FChange> CustomChange)
{
	if (!Object || !CustomChange.IsValid()) { return; }
	FChangeRecord& Record = Changes.AddDefaulted_GetRef();
	Record.Object = Object;
	Record.Weak = Object;
	Record.Change = MoveTemp(CustomChange);
}

void FTransaction::ApplyChanges(bool bUndo)
{
	for (int32 Step = 0; Step < Changes.Num(); ++Step)
	{
		FChangeRecord& Record = Changes[bUndo ? Changes.Num() - 1 - Step : Step];
		UObject* Object = Record.Weak.Get(true);
		if (!Object || !Record.Change.IsValid()) { continue; }
		if (Record.Change->GetChangeType() == EChangeStyle::CommandPattern)
		{
			FCommandChange* Command = static_cast<FCommandChange*>(Record.Change.Get());
			if (bUndo) { Command->Revert(Object); }
			else { Command->Apply(Object); }
		}
		else if (TUniquePtr<FChange> Inverse = Record.Change->Execute(Object))
		{
			Record.Change = MoveTemp(Inverse);
		}
	}
}

void FTransaction::NoteCurrentState()
{
	for (FRecord& Record : Records)
	{
		const UObject* Object = Record.Weak.Get(true);
		Record.bPresentGarbage = !Object || !IsValid(Object);
		FActorsChange* Change = Record.Actors.Get();
		const ULevel* Level = Change && Change->bHasActorsAtSave ? Cast<ULevel>(Object) : nullptr;
		if (!Level) { continue; }
		// Keep only the stretch of the list that the step changed. The lists are a level's whole
		// actor list, held side by side as plain pointers rather than element by element.
		const TArray<AActor*>& Before = Change->ActorsAtSave;
		const TArray<AActor*>& After = Level->Actors;
		AActor* const* BeforeData = Before.GetData();
		AActor* const* AfterData = After.GetData();
		const int32 Shorter = FMath::Min(Before.Num(), After.Num());
		const int32 Prefix = (int32)(std::mismatch(BeforeData, BeforeData + Shorter, AfterData).first - BeforeData);
		const int32 Rest = Shorter - Prefix;
		const std::reverse_iterator<AActor* const*> BeforeEnd(BeforeData + Before.Num());
		const int32 Suffix = (int32)(std::mismatch(BeforeEnd, BeforeEnd + Rest, std::reverse_iterator<AActor* const*>(AfterData + After.Num())).first - BeforeEnd);
		Change->ActorsChangeAt = Prefix;
		Change->StoredActors = TArray<AActor*>(Before.GetData() + Prefix, Before.Num() - Prefix - Suffix);
		Change->PresentActors = TArray<AActor*>(After.GetData() + Prefix, After.Num() - Prefix - Suffix);
		Change->ActorsAtSave.Empty();
		Change->bHasActorsAtSave = false;
	}
}

FString FTransaction::CheckCanApply() const
{
	// A step's records mostly share one package: it is looked up by name once, not per object.
	const UPackage* CheckedPackage = nullptr;
	const FString* CheckedName = nullptr;
	for (const FRecord& Record : Records)
	{
		const FString& PackageName = PackageNames[Record.PackageName];
		UObject* Object = Record.Weak.Get(true);
		if (!Object) { return FString::Printf(TEXT("an object of %s no longer exists"), *PackageName); }
		if (Record.Package)
		{
			// Records that share the package's name entry need no comparison of the names.
			const bool bPackageLives = (Record.Package == CheckedPackage && (&PackageName == CheckedName || PackageName == *CheckedName))
				|| (IsValid(Record.Package) && FindPackage(nullptr, *PackageName) == Record.Package);
			if (bPackageLives) { CheckedPackage = Record.Package; CheckedName = &PackageName; }
			if (!bPackageLives || Object->GetPackage() != Record.Package)
			{
				return FString::Printf(TEXT("the package %s was deleted or replaced since"), *PackageName);
			}
		}
		if (IsValid(Object) == Record.bPresentGarbage)
		{
			return FString::Printf(TEXT("%s was deleted or brought back outside the undo history"), *Object->GetPathName());
		}
	}
	for (const FChangeRecord& Record : Changes)
	{
		UObject* Object = Record.Weak.Get(true);
		if (!Object || Record.Change->HasExpired(Object))
		{
			return FString::Printf(TEXT("the target of \"%s\" no longer exists"), *Record.Change->ToString());
		}
	}
	return FString();
}

void FTransaction::Apply()
{
	TArray<uint8> PresentGarbage;
	PresentGarbage.Reserve(GetRecordCount());
	for (const FRecord& Record : Records) { PresentGarbage.Add(IsValid(Record.Object) ? 0 : 1); }

	// The present states first, so that the swap can go back the other way. Only an object that
	// stays alive needs its state written: one that goes keeps its members while it is garbage,
	// and one that comes back is left as it was when it went, so the step keeps nothing for either.
	// Each member is compared with the stored one: only those that differ are read back, and the
	// present state takes over the stored bytes with just those members put in.
	TArray<FTransactionObjectState> Present;
	TArray<TArray<FTransactionObjectState::FSegment>> Differing;
	Present.SetNum(GetRecordCount());
	Differing.SetNum(GetRecordCount());
	for (int32 Index = 0; Index < GetRecordCount(); ++Index)
	{
		const FRecord& Record = Records[Index];
		if (Record.bStoredGarbage || PresentGarbage[Index]) { continue; }
		Present[Index] = Record.State.IsEmpty() ? FTransactionObjectState::Write(Record.Object) : Record.State.WriteAgainst(Record.Object, Differing[Index]);
	}

	for (FRecord& Record : Records) { Record.Object->PreEditUndo(); }
	// Per record: whether the step brings it back or takes it away.
	TArray<uint8> CameOrWent;
	CameOrWent.SetNumZeroed(GetRecordCount());
	for (int32 Index = 0; Index < GetRecordCount(); ++Index)
	{
		FRecord& Record = Records[Index];
		if (Record.bStoredGarbage && !PresentGarbage[Index]) { Record.Object->MarkAsGarbage(); CameOrWent[Index] = 1; }
		else if (!Record.bStoredGarbage && PresentGarbage[Index]) { Record.Object->ClearGarbage(); CameOrWent[Index] = 1; }
	}
	for (int32 Index = 0; Index < GetRecordCount(); ++Index)
	{
		FRecord& Record = Records[Index];
		const bool bStaysGarbage = Record.bStoredGarbage && PresentGarbage[Index];
		const bool bWrittenAgainst = !Record.bStoredGarbage && !PresentGarbage[Index] && !Record.State.IsEmpty();
		// An object that ends garbage is not written to: nothing reads a garbage object's members.
		if (!Record.bStoredGarbage && !Record.State.IsEmpty())
		{
			if (PresentGarbage[Index]) { Record.State.Read(Record.Object); }
			else { Record.State.Read(Record.Object, Differing[Index]); }
		}
		if (Record.Actors) { ApplyActorsChange(Record); }
		if (bWrittenAgainst) { Present[Index].CompleteFrom(MoveTemp(Record.State), Differing[Index]); }
		if (!bStaysGarbage) { Record.State = MoveTemp(Present[Index]); }
		Record.bPresentGarbage = Record.bStoredGarbage;
		Record.bStoredGarbage = PresentGarbage[Index] != 0;
	}

	// The objects inside one that came or went follow it (an actor's components join or leave the world).
	// The records' objects are each recorded once already: only the others need a set to be told apart.
	TArray<UObject*> Touched;
	TSet<UObject*> TouchedOthers;
	Touched.Reserve(GetRecordCount());
	for (const FRecord& Record : Records) { Touched.Add(Record.Object); }
	auto Touch = [this, &Touched, &TouchedOthers](UObject* Object)
	{
		if (RecordIndex.Contains(Object)) { return; }
		bool bKnown = false;
		TouchedOthers.Add(Object, &bKnown);
		if (!bKnown) { Touched.Add(Object); }
	};
	const int32 RecordedCount = Touched.Num();
	for (int32 Index = 0; Index < RecordedCount; ++Index)
	{
		UObject* Object = Touched[Index];
		if (!CameOrWent[Index]) { continue; }
		TArray<UObject*> Inners;
		GetObjectsWithOuter(Object, Inners, true);
		for (UObject* Inner : Inners)
		{
			if (!RecordIndex.Contains(Inner) && Inner->HasAnyFlags(RF_Transactional)) { Touch(Inner); }
		}
	}
	// Members first, so an object the step brings back exists before its changes are redone.
	bUndone = !bUndone;
	ApplyChanges(bUndone);
	for (const FChangeRecord& Record : Changes) { Touch(Record.Object); }

	for (UObject* Object : Touched) { Object->PostEditUndo(); }
}

void FTransaction::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (FRecord& Record : Records)
	{
		if (Record.Weak.Get(true)) { Collector.AddReferencedObject(Record.Object); }
	}
	for (FChangeRecord& Record : Changes)
	{
		if (Record.Weak.Get(true)) { Collector.AddReferencedObject(Record.Object); }
	}
}
