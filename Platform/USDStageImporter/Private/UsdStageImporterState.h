// The importer's process-wide switches, shared by its files.
#pragma once

#include <atomic>
#include "CoreMinimal.h"

namespace UsdStageImporterPrivate
{
	extern std::atomic<bool> GSlotsOnlyWithMaterials;
	extern std::atomic<int32> GImportRuns;
	/** "USD.EnableCollision": imported meshes get a body setup. */
	bool IsCollisionEnabled();
}
