#pragma once

#include "pxr/base/tf/token.h"
#include "pxr/base/vt/value.h"
#include "pxr/usd/sdf/path.h"
#include "pxr/usd/sdf/types.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

class SdfLayer;
class Ar_Package;
using SdfLayerRefPtr = std::shared_ptr<SdfLayer>;
using SdfLayerHandle = std::shared_ptr<SdfLayer>;
using SdfLayerHandleVector = std::vector<SdfLayerHandle>;

/** One spec of a layer: what it is and its fields in the order they were read. */
struct Sdf_Spec
{
	SdfSpecType Type = SdfSpecTypeUnknown;
	std::vector<std::pair<TfToken, VtValue>> Fields;

	const VtValue* Find(const TfToken& Field) const
	{
		for (const auto& Entry : Fields)
		{
			if (Entry.first == Field)
			{
				return &Entry.second;
			}
		}
		return nullptr;
	}
};

/**
 * One layer: a set of specs (the pseudo-root "/", prims, properties, variant sets and variants)
 * with their fields, read from a text (.usda) or binary (.usdc) layer, the format told by the
 * content. Layers are read whole into memory; a package's layers are read from the package.
 */
class SdfLayer : public std::enable_shared_from_this<SdfLayer>
{
public:
	/**
	 * Opens a layer from a file ("/a/b.usda"), a package ("/a/pkg.usdz": its first layer) or a
	 * layer inside a package ("/a/pkg.usdz[sub/x.usdc]"). Each call reads anew. Null with a
	 * posted error when the layer cannot be read.
	 */
	USD_API static SdfLayerRefPtr FindOrOpen(const std::string& Identifier);
	/** An empty layer that lives in memory only (the session layer). */
	USD_API static SdfLayerRefPtr CreateAnonymous(const std::string& Tag = std::string());

	/** Replaces the layer's content with the given .usda text; false with a posted error. */
	USD_API bool ImportFromString(const std::string& Text);

	const std::string& GetIdentifier() const { return Identifier; }
	const std::string& GetRealPath() const { return RealPath; }
	std::string GetDisplayName() const;
	bool IsAnonymous() const { return bAnonymous; }
	/** "usda" or "usdc": the format the layer was read from; empty for an anonymous layer. */
	const std::string& GetFileFormat() const { return FileFormat; }

	USD_API TfToken GetDefaultPrim() const;
	USD_API void SetDefaultPrim(const TfToken& Name);
	USD_API std::vector<std::string> GetSubLayerPaths() const;

	USD_API bool HasSpec(const SdfPath& Path) const;
	USD_API SdfSpecType GetSpecType(const SdfPath& Path) const;
	USD_API std::vector<TfToken> ListFields(const SdfPath& Path) const;
	USD_API VtValue GetField(const SdfPath& Path, const TfToken& Field) const;
	USD_API bool HasField(const SdfPath& Path, const TfToken& Field, VtValue* OutValue = nullptr) const;
	template <class T>
	bool HasField(const SdfPath& Path, const TfToken& Field, T* OutValue) const
	{
		const VtValue Value = GetField(Path, Field);
		if (!Value.IsHolding<T>())
		{
			return false;
		}
		if (OutValue)
		{
			*OutValue = Value.UncheckedGet<T>();
		}
		return true;
	}
	/** Calls the function for every spec path at or below Path, in no set order. */
	USD_API void Traverse(const SdfPath& Path, const std::function<void(const SdfPath&)>& Function) const;
	size_t GetNumSpecs() const { return Specs.size(); }

	/** Creates a spec when none is there (the parent must exist unless it is the pseudo-root's). */
	USD_API bool CreateSpec(const SdfPath& Path, SdfSpecType Type);
	USD_API void SetField(const SdfPath& Path, const TfToken& Field, const VtValue& Value);
	USD_API void EraseField(const SdfPath& Path, const TfToken& Field);

	/** The layer's spec for a path, or null; for the stage's composition. */
	USD_API const Sdf_Spec* GetSpec(const SdfPath& Path) const;
	/** Where relative asset paths of this layer are anchored (a file or a package entry path). */
	const std::string& GetAnchorPath() const { return AnchorPath; }
	const std::shared_ptr<const Ar_Package>& GetPackage() const { return Package; }

	/** For the layer readers: a fresh layer with the given identity. */
	USD_API static SdfLayerRefPtr Sdf_Create(const std::string& Identifier, const std::string& RealPath,
		const std::string& AnchorPath, const std::string& FileFormat, std::shared_ptr<const Ar_Package> Package);
	Sdf_Spec& Sdf_GetOrCreateSpec(const SdfPath& Path, SdfSpecType Type) { return MutableSpec(Path, Type); }
	USD_API void Sdf_Clear();

private:
	Sdf_Spec& MutableSpec(const SdfPath& Path, SdfSpecType Type);

	std::string Identifier;
	std::string RealPath;
	std::string AnchorPath;
	std::string FileFormat;
	bool bAnonymous = false;
	std::shared_ptr<const Ar_Package> Package;
	std::unordered_map<SdfPath, Sdf_Spec, SdfPath::Hash> Specs;
};

PXR_NAMESPACE_CLOSE_SCOPE
