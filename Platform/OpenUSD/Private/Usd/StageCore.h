#pragma once

#include "pxr/base/vt/value.h"
#include "pxr/usd/sdf/layer.h"
#include "pxr/usd/sdf/types.h"
#include "pxr/usd/usd/common.h"
#include "pxr/usd/usd/editTarget.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

// Caps on what composition may build, whatever the layers say.
constexpr size_t UsdMaxStagePrims = 1u << 18;
constexpr size_t UsdMaxLayersPerStage = 256;
constexpr int UsdMaxArcDepth = 32;
constexpr size_t UsdMaxNodesPerPrim = 256;

/** A layer with its sublayers, strongest first. */
struct Usd_LayerStack
{
	std::vector<SdfLayerRefPtr> Layers;
};

/** One place a prim's opinions come from: a layer stack and a path in it (its "site"). */
struct Usd_Node
{
	const Usd_LayerStack* Stack = nullptr;
	SdfPath Site;
	// Paths under MapSource in the site's namespace are MapTarget's on the stage.
	SdfPath MapSource;
	SdfPath MapTarget;
	bool bFromArc = false;
};

/** A spec that holds an opinion, with the node it was found through. */
struct Usd_SpecRef
{
	const SdfLayer* Layer = nullptr;
	const Sdf_Spec* Spec = nullptr;
	uint32_t Node = 0;
};

/** A schema's built-in property: its type, variability and fallback value. */
struct Usd_BuiltinProperty
{
	TfToken Name;
	SdfSpecType Type = SdfSpecTypeAttribute;
	TfToken TypeName;
	SdfVariability Variability = SdfVariabilityVarying;
	VtValue Fallback;
};

struct Usd_PropertyData
{
	TfToken Name;
	SdfSpecType Type = SdfSpecTypeAttribute;
	std::vector<Usd_SpecRef> Specs;
	const Usd_BuiltinProperty* Builtin = nullptr;
};

struct Usd_PrimData
{
	SdfPath Path;
	TfToken Name;
	Usd_PrimData* Parent = nullptr;
	std::vector<Usd_PrimData*> Children;
	TfToken TypeName;
	SdfSpecifier Specifier = SdfSpecifierOver;
	uint32_t Flags = 0;
	bool bInstanceProxy = false;
	bool bHasArcs = false;
	std::vector<Usd_Node> Nodes;
	std::vector<Usd_SpecRef> Specs;
	std::vector<Usd_PropertyData> Properties;
	TfTokenVector AppliedSchemas;
	std::map<std::string, std::string> VariantSelections;

	const Usd_PropertyData* FindProperty(const TfToken& Name) const;
	/** The strongest opinion of a prim field; dictionaries merged over all opinions. */
	VtValue ResolveField(const TfToken& Field) const;
};

struct Usd_StageCore
{
	std::weak_ptr<UsdStage> Owner;
	SdfLayerRefPtr RootLayer;
	SdfLayerRefPtr SessionLayer;
	UsdEditTarget EditTarget;
	std::vector<std::unique_ptr<Usd_LayerStack>> Stacks;
	const Usd_LayerStack* RootStack = nullptr;
	std::map<std::string, SdfLayerRefPtr> LayersByIdentifier;
	std::unordered_map<SdfPath, std::unique_ptr<Usd_PrimData>, SdfPath::Hash> Prims;
	Usd_PrimData* PseudoRoot = nullptr;
	uint64_t Generation = 1;

	/** Builds every prim from the layers; false with an error text when composition cannot be done. */
	bool Compose(std::string* OutError);
	const Usd_PrimData* FindPrim(const SdfPath& Path) const;
	/** Maps a path of a node's namespace to the stage's; empty when it lies outside the arc. */
	static SdfPath MapToStage(const Usd_Node& Node, const SdfPath& Path);
};

/** The property spec at a path, through a prim's specs. */
const Sdf_Spec* Usd_FindSpec(const Usd_SpecRef& PrimSpec, const Usd_PrimData& Prim, const TfToken& PropertyName,
	SdfPath* OutPath = nullptr);

// The schema registry: type hierarchy and built-in properties.
bool Usd_TypeIsA(const TfToken& TypeName, const TfToken& SchemaTypeName);
const std::vector<Usd_BuiltinProperty>* Usd_BuiltinsOfType(const TfToken& TypeName);
const std::vector<Usd_BuiltinProperty>* Usd_BuiltinsOfApi(const TfToken& SchemaName);

PXR_NAMESPACE_CLOSE_SCOPE
