// FTransaction: one undo step: the objects it changed with their state on the other side of the
// step (before it while it is done, after it once it is undone), and the objects it made.
#pragma once

#include "CoreMinimal.h"
#include "Editor/TransactionObjectState.h"
#include "Misc/ITransaction.h"
#include "UObject/WeakObjectPtr.h"

class AActor;
class FReferenceCollector;
class UObject;
class UPackage;

class UNREALED_API FTransaction : public ITransaction
{
public:
	FTransaction(const TCHAR* InContext, const FText& InTitle, UObject* InPrimaryObject);

	const FText& GetTitle() const { return Title; }
	const FString& GetContext() const { return Context; }
	UObject* GetPrimaryObject() const { return PrimaryObject.Get(true); }
	/** How many objects the step holds (changed or made). */
	int32 GetRecordCount() const { return Records.Num(); }
	/** How many changes kept as code the step holds. */
	int32 GetChangeCount() const { return Changes.Num(); }
	/** True when the step recorded nothing at all. */
	bool IsEmpty() const { return Records.Num() == 0 && Changes.Num() == 0; }
	bool ContainsObject(const UObject* Object) const;
	/** The bytes the step keeps for its records (states and actor-list changes). */
	int64 GetStoredBytes() const;

	void SaveObject(UObject* Object) override;
	void SaveNewObject(UObject* Object) override;
	void StoreUndo(UObject* Object, TUniquePtr<FChange> CustomChange) override;

	/** Notes the state the step leaves its objects in (when it closes, and after each apply). */
	void NoteCurrentState();
	/**
	 * Empty when the step can be applied; otherwise why not: one of its objects or packages was
	 * deleted, unloaded or replaced since, so applying it would change the wrong thing.
	 */
	FString CheckCanApply() const;
	/** Swaps the objects' present state with the stored one: undo when done, redo when undone. */
	void Apply();
	void AddReferencedObjects(FReferenceCollector& Collector);

private:
	friend struct FTransactionTesting;

	/** A level's actor list is recorded as its change, not whole: the list when recorded
	 *  (until the step closes), then the changed stretch on either side of the step. */
	struct FActorsChange
	{
		bool bHasActorsAtSave = false;
		TArray<AActor*> ActorsAtSave;
		int32 ActorsChangeAt = 0;
		TArray<AActor*> StoredActors;
		TArray<AActor*> PresentActors;
	};

	struct FRecord
	{
		UObject* Object = nullptr;
		FWeakObjectPtr Weak;
		UPackage* Package = nullptr;
		/** The package's name when recorded, one of the step's PackageNames. */
		int32 PackageName = 0;
		/** The stored state: the object's members (empty for an object the step made, before it
		 *  was made) and whether it is garbage. */
		FTransactionObjectState State;
		bool bStoredGarbage = false;
		/** Whether the object is garbage now, as the step left it. */
		bool bPresentGarbage = false;

		/** A level's actor list, kept apart: most records are of other objects. */
		TUniquePtr<FActorsChange> Actors;
	};
	/** Enters the object in the index unless it is there already; answers whether it was entered. */
	bool EnterRecord(const UObject* Object);
	/** The record of an object just entered. */
	FRecord& AddRecord(UObject* Object);
	/** Swaps a level's present actor stretch for the stored one. */
	static void ApplyActorsChange(FRecord& Record);
	/** Undoes (reverse order) or redoes (recorded order) the changes kept as code. */
	void ApplyChanges(bool bUndo);

	struct FChangeRecord
	{
		UObject* Object = nullptr;
		FWeakObjectPtr Weak;
		TUniquePtr<FChange> Change;
	};
	TArray<FChangeRecord> Changes;
	/** Whether the step's changes are taken back now. */
	bool bUndone = false;

	FString Context;
	FText Title;
	FWeakObjectPtr PrimaryObject;
	/**
	 * The records in blocks, each twice the size of the one before (after two of the first size):
	 * a step of many objects grows without moving the records it holds, with few allocations.
	 */
	class FRecords
	{
	public:
		int32 Num() const { return Count; }
		FRecord& Add();
		FRecord& operator[](int32 Index) { return const_cast<FRecord&>(static_cast<const FRecords&>(*this)[Index]); }
		const FRecord& operator[](int32 Index) const
		{
			check(Index >= 0 && Index < Count);
			const int32 Block = BlockOf(Index);
			return Blocks.GetData()[Block].GetData()[Block == 0 ? Index : Index - (FirstBlock << (Block - 1))];
		}

		template <typename RecordsType, typename RecordType>
		struct TIterator
		{
			RecordsType* Owner;
			int32 Index;
			RecordType& operator*() const { return (*Owner)[Index]; }
			TIterator& operator++() { ++Index; return *this; }
			bool operator!=(const TIterator& Other) const { return Index != Other.Index; }
		};
		TIterator<FRecords, FRecord> begin() { return {this, 0}; }
		TIterator<FRecords, FRecord> end() { return {this, Count}; }
		TIterator<const FRecords, const FRecord> begin() const { return {this, 0}; }
		TIterator<const FRecords, const FRecord> end() const { return {this, Count}; }

	private:
		static constexpr int32 FirstBlock = 4;
		/** Block 0 and 1 hold FirstBlock each; block B above that FirstBlock << (B - 1). */
		static int32 BlockOf(int32 Index) { return Index < FirstBlock ? 0 : (int32)FMath::FloorLog2((uint32)(Index / FirstBlock)) + 1; }
		TArray<TArray<FRecord>> Blocks;
		int32 Count = 0;
	};
	FRecords Records;
	/** The names of the step's packages, each once (a step's records mostly share one). */
	TArray<FString> PackageNames;
	TMap<const UObject*, int32> RecordIndex;
};
