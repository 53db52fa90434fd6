#include "Editor/Transaction.h"

#include "Components/ActorComponent.h"
#include "Dom/JsonObject.h"
#include "GameFramework/Actor.h"
#include "Templates/Casts.h"
#include "UObject/GCObject.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/PropertyRecord.h"
#include "UObject/UObjectHash.h"

namespace Tesku::Private::Transaction
{
	/** Undo restores references among objects that live in memory; it never loads a package. */
	UE::CoreUObject::FPropertyRecordOptions InMemoryOnly(const UObject* Owner)
	{
		UE::CoreUObject::FPropertyRecordOptions Options;
		Options.Owner = Owner;
		Options.ResolveObject = [](const FString& Path, const UClass*) -> UObject* { return StaticFindObject(nullptr, nullptr, *Path); };
		return Options;
	}
}

FTransaction::FTransaction(const TCHAR* InContext, const FText& InTitle, UObject* InPrimaryObject)
	: Context(InContext ? InContext : TEXT("")), Title(InTitle), PrimaryObject(InPrimaryObject)
{
}

bool FTransaction::ContainsObject(const UObject* Object) const
{
	return RecordIndex.Contains(Object);
}

FTransaction::FRecord& FTransaction::AddRecord(UObject* Object)
{
	FRecord& Record = Records.AddDefaulted_GetRef();
	Record.Object = Object;
	Record.Weak = Object;
	Record.Package = Object->GetPackage();
	Record.PackageName = Record.Package ? Record.Package->GetName() : FString();
	RecordIndex.Add(Object, Records.Num() - 1);
	return Record;
}

void FTransaction::SaveObject(UObject* Object)
{
	if (!Object || RecordIndex.Contains(Object)) { return; }
	FRecord& Record = AddRecord(Object);
	Record.State = UE::CoreUObject::WriteObjectRecord(Object);
	Record.bStoredGarbage = !IsValid(Object);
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
	if (!Object || RecordIndex.Contains(Object)) { return; }
	// Before the step the object did not exist: undo leaves it garbage.
	FRecord& Record = AddRecord(Object);
	Record.bStoredGarbage = true;
}

void FTransaction::NoteCurrentState()
{
	for (FRecord& Record : Records)
	{
		const UObject* Object = Record.Weak.Get(true);
		Record.bPresentGarbage = !Object || !IsValid(Object);
	}
}

FString FTransaction::CheckCanApply() const
{
	for (const FRecord& Record : Records)
	{
		UObject* Object = Record.Weak.Get(true);
		if (!Object) { return FString::Printf(TEXT("an object of %s no longer exists"), *Record.PackageName); }
		if (Record.Package)
		{
			if (!IsValid(Record.Package) || FindPackage(nullptr, *Record.PackageName) != Record.Package || Object->GetPackage() != Record.Package)
			{
				return FString::Printf(TEXT("the package %s was deleted or replaced since"), *Record.PackageName);
			}
		}
		if (IsValid(Object) == Record.bPresentGarbage)
		{
			return FString::Printf(TEXT("%s was deleted or brought back outside the undo history"), *Object->GetPathName());
		}
	}
	return FString();
}

void FTransaction::Apply()
{
	using namespace Tesku::Private::Transaction;
	// The present states first, so that the swap can go back the other way.
	TArray<TSharedPtr<FJsonObject>> Present;
	Present.Reserve(Records.Num());
	for (const FRecord& Record : Records) { Present.Add(UE::CoreUObject::WriteObjectRecord(Record.Object)); }

	TArray<uint8> PresentGarbage;
	PresentGarbage.Reserve(Records.Num());
	for (const FRecord& Record : Records) { PresentGarbage.Add(IsValid(Record.Object) ? 0 : 1); }

	for (FRecord& Record : Records) { Record.Object->PreEditUndo(); }
	// Garbage flags before members, so references to objects brought back resolve to live ones.
	TSet<UObject*> Revived;
	TSet<UObject*> Killed;
	for (int32 Index = 0; Index < Records.Num(); ++Index)
	{
		FRecord& Record = Records[Index];
		if (Record.bStoredGarbage && !PresentGarbage[Index]) { Record.Object->MarkAsGarbage(); Killed.Add(Record.Object); }
		else if (!Record.bStoredGarbage && PresentGarbage[Index]) { Record.Object->ClearGarbage(); Revived.Add(Record.Object); }
	}
	for (int32 Index = 0; Index < Records.Num(); ++Index)
	{
		FRecord& Record = Records[Index];
		if (Record.State.IsValid()) { UE::CoreUObject::ReadObjectRecord(Record.Object, *Record.State, InMemoryOnly(Record.Object)); }
		Record.State = Present[Index];
		Record.bPresentGarbage = Record.bStoredGarbage;
		Record.bStoredGarbage = PresentGarbage[Index] != 0;
	}

	// The objects inside one that came or went follow it (an actor's components join or leave the world).
	TArray<UObject*> Touched;
	for (const FRecord& Record : Records) { Touched.Add(Record.Object); }
	for (UObject* Object : TArray<UObject*>(Touched))
	{
		if (!Revived.Contains(Object) && !Killed.Contains(Object)) { continue; }
		TArray<UObject*> Inners;
		GetObjectsWithOuter(Object, Inners, true);
		for (UObject* Inner : Inners)
		{
			if (!RecordIndex.Contains(Inner) && Inner->HasAnyFlags(RF_Transactional)) { Touched.AddUnique(Inner); }
		}
	}
	for (UObject* Object : Touched) { Object->PostEditUndo(); }
}

void FTransaction::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (FRecord& Record : Records)
	{
		if (Record.Weak.Get(true)) { Collector.AddReferencedObject(Record.Object); }
	}
}
