#pragma once

#include "pxr/usd/ar/asset.h"
#include "pxr/usd/ar/resolvedPath.h"

#include <memory>
#include <string>
#include <utility>

PXR_NAMESPACE_OPEN_SCOPE

/**
 * Finds and opens assets. Relative asset paths are anchored to the layer that names them; inside
 * a package they resolve to entries of that same package only ("pkg.usdz[textures/a.png]").
 * Absolute asset paths, paths that climb out of their package or folder, URLs and nested
 * packages never resolve, and only regular files are opened.
 */
class ArResolver
{
public:
	/** The asset path joined to its anchor (a resolved layer path), without checking that it exists. */
	USD_API std::string CreateIdentifier(const std::string& AssetPath, const ArResolvedPath& Anchor = ArResolvedPath()) const;
	/** The identifier when it names an existing file or package entry, else an empty path. */
	USD_API ArResolvedPath Resolve(const std::string& AssetPath) const;
	/** The asset's bytes, or null (with a posted error) when it cannot be read. */
	USD_API std::shared_ptr<ArAsset> OpenAsset(const ArResolvedPath& ResolvedPath) const;
};

/** The process's resolver; safe to use from any thread. */
USD_API ArResolver& ArGetResolver();

/** True for "outer.usdz[inner]". */
USD_API bool ArIsPackageRelativePath(const std::string& Path);
/** "outer.usdz[inner]" gives ("outer.usdz", "inner"); any other path gives (path, ""). */
USD_API std::pair<std::string, std::string> ArSplitPackageRelativePathOuter(const std::string& Path);
USD_API std::string ArJoinPackageRelativePath(const std::string& PackagePath, const std::string& PackagedPath);

PXR_NAMESPACE_CLOSE_SCOPE
