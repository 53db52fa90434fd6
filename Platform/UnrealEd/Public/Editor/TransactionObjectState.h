// FTransactionObjectState: the stored members of one object in an undo step, one segment a
// property of its class's table, each value in a compact binary form. A reference is kept as the
// object itself (a weak handle), with its path for when that object is no longer in memory.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

class UObject;

class UNREALED_API FTransactionObjectState
{
public:
	/** A member whose stored value differs from the object's: its place in the class's table and its segment's offset. */
	struct FSegment
	{
		int32 Member = 0;
		int32 Offset = 0;
	};

	/** The object's stored members (a level's without its actor list, which a step keeps as its change). */
	static FTransactionObjectState Write(const UObject* Object);

	bool IsEmpty() const { return Bytes.IsEmpty(); }
	/** The bytes the state keeps. */
	int64 GetStoredBytes() const;
	bool operator==(const FTransactionObjectState& Other) const { return Bytes == Other.Bytes; }

	/** Puts every stored member back into the object (of the class the state was written from). */
	void Read(UObject* Object) const;
	/**
	 * The object's present state, written against this one: each member's present value is compared
	 * with the stored one, and only the members that differ are written (named in OutDiffering).
	 * The result is whole once CompleteFrom has given it this state, when this state is no longer read.
	 */
	FTransactionObjectState WriteAgainst(const UObject* Object, TArray<FSegment>& OutDiffering) const;
	/** Takes over the state this one was written against, with the differing members put in (moved, not copied). */
	void CompleteFrom(FTransactionObjectState&& Stored, const TArray<FSegment>& Differing);
	/** Puts the stored values of the named members back into the object. */
	void Read(UObject* Object, const TArray<FSegment>& Members) const;

	/** The path a referenced object had when the state was written. */
	struct FReferencePath
	{
		FWeakObjectPtr Object;
		FString Path;
	};

private:
	friend struct FTransactionTesting;

	/** Per member: the size of its value (four bytes), then the value. */
	TArray<uint8> Bytes;
	TArray<FReferencePath> Paths;
};
