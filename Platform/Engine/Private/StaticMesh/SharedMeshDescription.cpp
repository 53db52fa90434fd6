#include "StaticMesh/SharedMeshDescription.h"

#include <atomic>
#include "MeshDescription.h"

namespace UE::Engine::Private
{
	FSharedMeshDescription::FSharedMeshDescription(FMeshDescription&& InDescription)
		: Description(MakeShared<FMeshDescription>(MoveTemp(InDescription)))
	{
	}

	FSharedMeshDescription::~FSharedMeshDescription() = default;

	bool FSharedMeshDescription::IsShared() const
	{
		// The cell holds the one reference of its own; every other is a snapshot's.
		const bool bShared = Description.GetSharedReferenceCount() > 1;
		// A snapshot let go of on a worker: its reads happen before the writes that follow here.
		if (!bShared) { std::atomic_thread_fence(std::memory_order_acquire); }
		return bShared;
	}

	FMeshDescription& FSharedMeshDescription::Edit()
	{
		if (IsShared()) { Description = MakeShared<FMeshDescription>(static_cast<const FMeshDescription&>(*Description)); }
		return *Description;
	}

	TSharedRef<const FMeshDescription> FSharedMeshDescription::Snapshot() const
	{
		return Description;
	}
}
