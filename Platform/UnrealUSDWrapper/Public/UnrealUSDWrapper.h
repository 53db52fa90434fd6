// UnrealUSDWrapper: opening USD stages by file name, and the enums shared by the USD modules.
#pragma once

#include "CoreMinimal.h"
#include "UsdWrappers/UsdStage.h"

/** Which payloads a stage loads when it opens. */
enum class EUsdInitialLoadSet : uint8
{
	LoadAll,
	LoadNone,
};

/** Prim purposes, as flags (an import takes the ones it is given). */
enum class EUsdPurpose : int32
{
	Default = 0,
	Proxy = 1,
	Render = 2,
	Guide = 4,
};
ENUM_CLASS_FLAGS(EUsdPurpose)

/** Model kinds, as flags (an import collapses the prims of the kinds it is given). */
enum class EUsdDefaultKind : int32
{
	None = 0,
	Model = 1,
	Component = 2,
	Group = 4,
	Assembly = 8,
	Subcomponent = 16,
};
ENUM_CLASS_FLAGS(EUsdDefaultKind)

namespace UnrealUSDWrapper
{
	/**
	 * Opens the stage of a .usd, .usda, .usdc or .usdz file. With the stage cache, a stage that the
	 * cache holds for the same file is shared (and a new one is kept there); without it the stage
	 * is private to the caller. A forced reload opens the file anew even when the cache holds it.
	 * An invalid stage when the file cannot be opened.
	 */
	UNREALUSDWRAPPER_API UE::FUsdStage OpenStage(const TCHAR* Identifier, EUsdInitialLoadSet InitialLoadSet,
		bool bUseStageCache = true, bool bForceReloadLayersFromDisk = false);
}
