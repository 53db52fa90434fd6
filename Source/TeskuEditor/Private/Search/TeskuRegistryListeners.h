// Letting go of the asset registry's change events, as every listener of the registry does when it
// shuts down.
#pragma once

#include "AssetRegistry/IAssetRegistry.h"

namespace TeskuRegistryListeners
{
	/** Removes every binding the owner holds on the registry's events (added, removed, updated, renamed, files loaded). */
	inline void UnbindAll(const void* Owner)
	{
		IAssetRegistry* Registry = IAssetRegistry::Get();
		if (!Registry) { return; }
		Registry->OnAssetAdded().RemoveAll(Owner);
		Registry->OnAssetRemoved().RemoveAll(Owner);
		Registry->OnAssetUpdated().RemoveAll(Owner);
		Registry->OnAssetRenamed().RemoveAll(Owner);
		Registry->OnFilesLoaded().RemoveAll(Owner);
	}
}
