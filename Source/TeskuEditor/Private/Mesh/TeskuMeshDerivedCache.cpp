#include "Mesh/TeskuMeshDerivedCache.h"

#include "CoreGlobals.h"
#include "Engine/StaticMesh.h"

namespace Tesku::Private::MeshDerivedCache
{
	/** Past this many meshes, entries of meshes that are gone or changed are dropped. */
	constexpr int32 PruneAbove = 256;
}

FTeskuMeshDerivedCache& FTeskuMeshDerivedCache::Get()
{
	static FTeskuMeshDerivedCache Cache;
	return Cache;
}

const FTeskuMeshDerivedCache::FValue* FTeskuMeshDerivedCache::Find(const UStaticMesh& Mesh, FName Kind)
{
	check(IsInGameThread());
	const FEntry* Entry = Entries.Find(&Mesh);
	// Another object at the same address, or the same one changed, has nothing kept yet.
	if (!Entry || Entry->Mesh.Get() != &Mesh || Entry->Revision != Mesh.GetMeshRevision()) { return nullptr; }
	const TSharedPtr<FValue>* Value = Entry->Values.Find(Kind);
	return Value ? Value->Get() : nullptr;
}

void FTeskuMeshDerivedCache::Add(const UStaticMesh& Mesh, FName Kind, TSharedPtr<FValue> Value)
{
	using namespace Tesku::Private::MeshDerivedCache;
	check(IsInGameThread());
	FEntry* Entry = Entries.Find(&Mesh);
	if (!Entry)
	{
		if (Entries.Num() >= PruneAbove) { Prune(); }
		Entry = &Entries.Add(&Mesh);
	}
	if (Entry->Mesh.Get() != &Mesh || Entry->Revision != Mesh.GetMeshRevision())
	{
		Entry->Mesh = &Mesh;
		Entry->Revision = Mesh.GetMeshRevision();
		Entry->Values.Reset();
	}
	Entry->Values.Add(Kind, MoveTemp(Value));
}

void FTeskuMeshDerivedCache::Prune()
{
	for (auto It = Entries.CreateIterator(); It; ++It)
	{
		const UStaticMesh* Mesh = It->Value.Mesh.Get();
		if (Mesh != It->Key || Mesh->GetMeshRevision() != It->Value.Revision) { It.RemoveCurrent(); }
	}
}
