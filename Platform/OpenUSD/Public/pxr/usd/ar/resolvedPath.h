#pragma once

#include "pxr/pxr.h"

#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** Where an asset was found: a file path, or a package entry such as "/a/pkg.usdz[textures/a.png]". */
class ArResolvedPath
{
public:
	ArResolvedPath() = default;
	explicit ArResolvedPath(const std::string& InPath) : Path(InPath) {}

	const std::string& GetPathString() const { return Path; }
	bool IsEmpty() const { return Path.empty(); }
	explicit operator bool() const { return !Path.empty(); }
	bool operator==(const ArResolvedPath& Other) const { return Path == Other.Path; }
	bool operator!=(const ArResolvedPath& Other) const { return Path != Other.Path; }

private:
	std::string Path;
};

PXR_NAMESPACE_CLOSE_SCOPE
