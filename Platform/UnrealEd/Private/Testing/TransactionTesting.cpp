/*
 * Lets tests look at what a transaction step stored for an object, as raw bytes or as reference
 * paths. Both functions find the record through FTransactionTesting and return copies.
 */
#include "Testing/TransactionTesting.h"

#include "Editor/Transaction.h"

struct FTransactionTesting
{
	// RecordIndex maps the object to its place in Records. The pointer returned points into the
	// step, so it must not outlive it.
	static const FTransactionObjectState* Find(const FTransaction& Step, const UObject* Object)
	{
		const int32* Index = Step.RecordIndex.Find(Object);
		return Index ? &Step.Records[*Index].State : nullptr;
	}
	static const TArray<uint8>& Bytes(const FTransactionObjectState& State) { return State.Bytes; }
	static const TArray<FTransactionObjectState::FReferencePath>& Paths(const FTransactionObjectState& State) { return State.Paths; }
};

TArray<uint8> UE::Testing::GetStoredStateBytes(const FTransaction& Step, const UObject* Object)
{
	const FTransactionObjectState* State = FTransactionTesting::Find(Step, Object);
	// An empty array can mean no record or a record without bytes.
	return State ? FTransactionTesting::Bytes(*State) : TArray<uint8>();
}

TArray<FString> UE::Testing::GetStoredStatePaths(const FTransaction& Step, const UObject* Object)
{
	TArray<FString> Paths;
	if (const FTransactionObjectState* State = FTransactionTesting::Find(Step, Object))
	{
		for (const FTransactionObjectState::FReferencePath& Path : FTransactionTesting::Paths(*State)) { Paths.Add(Path.Path); }
	}
	return Paths;
}
