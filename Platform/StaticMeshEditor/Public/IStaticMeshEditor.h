// IStaticMeshEditor: one open Static Mesh editor: the mesh it edits, its tab manager, and the
// events its tab spawners are registered and unregistered by.
#pragma once

#include "CoreMinimal.h"

class FTabManager;
class UStaticMesh;

class STATICMESHEDITOR_API IStaticMeshEditor : public TSharedFromThis<IStaticMeshEditor>
{
public:
	using FRegisterTabSpawnersEvent = TMulticastDelegate<void(const TSharedRef<FTabManager>&)>;

	virtual ~IStaticMeshEditor() = default;

	virtual UStaticMesh* GetStaticMesh() = 0;
	virtual TSharedPtr<FTabManager> GetTabManager() const = 0;
	/** Raised with the editor's tab manager when it registers its tab spawners. */
	virtual FRegisterTabSpawnersEvent& OnRegisterTabSpawners() = 0;
	/** Raised with the editor's tab manager when it unregisters them (as it closes). */
	virtual FRegisterTabSpawnersEvent& OnUnregisterTabSpawners() = 0;
};
