#pragma once

#include "pxr/base/vt/value.h"

#include <ostream>
#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** A reference to an asset (a texture, a layer): the path as authored and, once resolved, where it is. */
class SdfAssetPath
{
public:
	SdfAssetPath() = default;
	explicit SdfAssetPath(const std::string& InAuthoredPath) : AuthoredPath(InAuthoredPath) {}
	SdfAssetPath(const std::string& InAuthoredPath, const std::string& InResolvedPath)
		: AuthoredPath(InAuthoredPath), ResolvedPath(InResolvedPath)
	{
	}

	const std::string& GetAuthoredPath() const { return AuthoredPath; }
	/** Path expressions are not evaluated here, so this is always empty. */
	const std::string& GetEvaluatedPath() const { return EvaluatedPath; }
	/** The evaluated path when there is one, else the authored one. */
	const std::string& GetAssetPath() const { return EvaluatedPath.empty() ? AuthoredPath : EvaluatedPath; }
	const std::string& GetResolvedPath() const { return ResolvedPath; }

	bool operator==(const SdfAssetPath& Other) const
	{
		return AuthoredPath == Other.AuthoredPath && ResolvedPath == Other.ResolvedPath;
	}
	bool operator!=(const SdfAssetPath& Other) const { return !(*this == Other); }

private:
	std::string AuthoredPath;
	std::string EvaluatedPath;
	std::string ResolvedPath;
};

inline std::ostream& operator<<(std::ostream& Out, const SdfAssetPath& Path)
{
	return Out << '@' << Path.GetAuthoredPath() << '@';
}

VT_TYPE_NAME(SdfAssetPath, "SdfAssetPath")

PXR_NAMESPACE_CLOSE_SCOPE
