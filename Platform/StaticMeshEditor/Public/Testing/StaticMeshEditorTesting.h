// Test seams of the Static Mesh editor: open an editor on a mesh (the opened event, then its tab
// spawners registered) and close it (its tab spawners unregistered, its tabs closed).
#pragma once

#include "CoreMinimal.h"

class IStaticMeshEditor;
class UStaticMesh;

namespace UE::Testing
{
	/** Loads the module when needed. */
	STATICMESHEDITOR_API TSharedRef<IStaticMeshEditor> OpenStaticMeshEditor(UStaticMesh* Mesh);
	STATICMESHEDITOR_API void CloseStaticMeshEditor(const TSharedRef<IStaticMeshEditor>& Editor);
}
