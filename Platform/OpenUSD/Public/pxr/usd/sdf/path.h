#pragma once

#include "pxr/base/tf/token.h"

#include <string>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/**
 * A path in a layer's or a stage's namespace: "/World/Mesh", a property "/World.xformOp:scale",
 * a variant selection "/World{shape=cube}" and its children "/World{shape=cube}Mesh", or a
 * relative path "Looks/Mat". Text that is not a valid path makes the empty path.
 */
class SdfPath
{
public:
	SdfPath() = default;
	USD_API explicit SdfPath(const std::string& Text);
	explicit SdfPath(const char* Text) : SdfPath(std::string(Text ? Text : "")) {}

	USD_API static const SdfPath& AbsoluteRootPath();
	USD_API static const SdfPath& EmptyPath();

	bool IsEmpty() const { return Text.empty(); }
	const std::string& GetString() const { return Text; }
	const std::string& GetAsString() const { return Text; }
	const char* GetText() const { return Text.c_str(); }
	TfToken GetAsToken() const { return TfToken(Text); }

	bool IsAbsolutePath() const { return !Text.empty() && Text[0] == '/'; }
	bool IsAbsoluteRootPath() const { return Text == "/"; }
	/** A prim (no property part, not ending in a variant selection). */
	USD_API bool IsPrimPath() const;
	USD_API bool IsRootPrimPath() const;
	USD_API bool IsPropertyPath() const;
	bool IsPrimPropertyPath() const { return IsPropertyPath(); }
	USD_API bool IsPrimVariantSelectionPath() const;
	USD_API bool ContainsPrimVariantSelection() const;
	bool IsAbsoluteRootOrPrimPath() const { return IsAbsoluteRootPath() || IsPrimPath(); }

	/** The last element's name: prim or property name ("Mesh", "xformOp:scale"). */
	USD_API std::string GetName() const;
	TfToken GetNameToken() const { return TfToken(GetName()); }
	/** The last element as written, with a variant selection in braces ("{shape=cube}"). */
	USD_API std::string GetElementString() const;
	USD_API SdfPath GetParentPath() const;
	/** The prim part of a property path; the path itself for a prim. */
	USD_API SdfPath GetPrimPath() const;
	USD_API SdfPath GetPrimOrPrimVariantSelectionPath() const;
	/** The (set, selection) of a path ending in a variant selection. */
	USD_API std::pair<std::string, std::string> GetVariantSelection() const;
	USD_API size_t GetPathElementCount() const;
	USD_API std::vector<SdfPath> GetPrefixes() const;

	USD_API SdfPath AppendChild(const TfToken& ChildName) const;
	USD_API SdfPath AppendProperty(const TfToken& PropertyName) const;
	USD_API SdfPath AppendVariantSelection(const std::string& VariantSet, const std::string& Variant) const;
	/** Appends one element as GetElementString writes it. */
	USD_API SdfPath AppendElementString(const std::string& Element) const;
	/** Appends a relative path. */
	USD_API SdfPath AppendPath(const SdfPath& Relative) const;

	USD_API bool HasPrefix(const SdfPath& Prefix) const;
	USD_API SdfPath ReplacePrefix(const SdfPath& OldPrefix, const SdfPath& NewPrefix) const;
	USD_API SdfPath StripAllVariantSelections() const;
	/** A relative path made absolute against an absolute prim path. */
	USD_API SdfPath MakeAbsolutePath(const SdfPath& Anchor) const;

	size_t GetHash() const { return std::hash<std::string>()(Text); }
	bool operator==(const SdfPath& Other) const { return Text == Other.Text; }
	bool operator!=(const SdfPath& Other) const { return Text != Other.Text; }
	bool operator<(const SdfPath& Other) const { return Text < Other.Text; }

	struct Hash
	{
		size_t operator()(const SdfPath& Path) const { return Path.GetHash(); }
	};

	/** A name that may stand for a prim: letters, digits and '_', not starting with a digit. */
	USD_API static bool IsValidIdentifier(const std::string& Name);
	/** Identifiers joined by ':' (property names such as "xformOp:rotateX:quorvaneUpAxis"). */
	USD_API static bool IsValidNamespacedIdentifier(const std::string& Name);

private:
	std::string Text;
};

using SdfPathVector = std::vector<SdfPath>;

inline std::ostream& operator<<(std::ostream& Out, const SdfPath& Path)
{
	return Out << Path.GetString();
}

PXR_NAMESPACE_CLOSE_SCOPE

template <>
struct std::hash<pxr::SdfPath>
{
	size_t operator()(const pxr::SdfPath& Path) const { return Path.GetHash(); }
};
