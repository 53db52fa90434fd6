// FTeskuMeshDerivedCache: values computed from a Static Mesh's descriptions (a hash, a key), kept
// per mesh and per mesh revision, so that asking again about a mesh that has not changed costs a
// lookup. A value is computed again after the mesh's revision moves (a commit, a new or cleared
// description, a load, an undo). Game thread only, as the meshes are.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UStaticMesh;

class TESKUEDITOR_API FTeskuMeshDerivedCache
{
public:
	static FTeskuMeshDerivedCache& Get();

	/** The value of this kind for the mesh as it is now: the kept one, else Compute's, kept. One kind, one type. */
	template <typename ValueType>
	ValueType FindOrCompute(const UStaticMesh& Mesh, FName Kind, TFunctionRef<ValueType()> Compute)
	{
		if (const FValue* Found = Find(Mesh, Kind)) { return static_cast<const TValue<ValueType>*>(Found)->Value; }
		ValueType Value = Compute();
		Add(Mesh, Kind, MakeShared<TValue<ValueType>>(Value));
		return Value;
	}

	/** Whether a value of this kind is kept for the mesh as it is now. */
	bool Contains(const UStaticMesh& Mesh, FName Kind) { return Find(Mesh, Kind) != nullptr; }
	/** Keeps Value, worked out elsewhere from the mesh as it is now, as what Compute would give; a kept value stays. */
	template <typename ValueType>
	void Keep(const UStaticMesh& Mesh, FName Kind, ValueType Value)
	{
		if (!Find(Mesh, Kind)) { Add(Mesh, Kind, MakeShared<TValue<ValueType>>(MoveTemp(Value))); }
	}

	/** The meshes values are kept for. */
	int32 Num() const { return Entries.Num(); }
	/** Forgets every value. */
	void Empty() { Entries.Empty(); }

private:
	struct FValue
	{
		virtual ~FValue() = default;
	};
	template <typename ValueType>
	struct TValue final : FValue
	{
		explicit TValue(ValueType InValue) : Value(MoveTemp(InValue)) {}
		ValueType Value;
	};
	struct FEntry
	{
		TWeakObjectPtr<UStaticMesh> Mesh;
		uint64 Revision = 0;
		TMap<FName, TSharedPtr<FValue>> Values;
	};

	FTeskuMeshDerivedCache() = default;

	const FValue* Find(const UStaticMesh& Mesh, FName Kind);
	void Add(const UStaticMesh& Mesh, FName Kind, TSharedPtr<FValue> Value);
	/** Drops the entries of meshes that are gone or have changed since. */
	void Prune();

	TMap<const UStaticMesh*, FEntry> Entries;
};
