// FSharedMeshDescription: one LOD's mesh description as its static mesh holds it, shared copy-on-write.
// A snapshot is a read-only share that any thread may read while the game thread goes on; a writable
// access made while a snapshot is held first gives the mesh a copy of its own, so a snapshot never
// changes under its reader and the mesh never waits for one.
#pragma once

#include "CoreMinimal.h"

struct FMeshDescription;

namespace UE::Engine::Private
{
	class FSharedMeshDescription
	{
	public:
		explicit FSharedMeshDescription(FMeshDescription&& InDescription);
		~FSharedMeshDescription();

		/** The description to read where the mesh is edited; no copy is made. */
		const FMeshDescription& Read() const { return *Description; }
		/**
		 * The description to change: copied first when a snapshot of it is held. A pointer it gives is
		 * only good for writing until the next snapshot is taken: ask again after anything that may take one.
		 */
		FMeshDescription& Edit();
		/** The description as it is now, shared read-only: it never changes, whatever the mesh does next. */
		TSharedRef<const FMeshDescription> Snapshot() const;
		/** True while a snapshot of the current description is held. */
		bool IsShared() const;

	private:
		TSharedRef<FMeshDescription> Description;
	};
}
