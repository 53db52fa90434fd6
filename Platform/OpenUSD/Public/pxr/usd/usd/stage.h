#pragma once

#include "pxr/base/vt/value.h"
#include "pxr/usd/sdf/layer.h"
#include "pxr/usd/usd/common.h"
#include "pxr/usd/usd/editTarget.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/primFlags.h"
#include "pxr/usd/usd/primRange.h"

#include <memory>
#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/**
 * A composed scene: a root layer with its sublayers, the layers its references and payloads
 * name (inside the same package, or beside a plain layer), the variants selected, and an
 * in-memory session layer over all of it. Opening composes the whole stage at once; what the
 * reader does not support (inherits, specializes, relocates, layers outside the package) makes
 * Open fail with a posted error rather than give a partial stage.
 */
class UsdStage : public std::enable_shared_from_this<UsdStage>
{
public:
	enum InitialLoadSet
	{
		LoadAll,
		LoadNone
	};

	/** Opens a .usda, .usdc, .usd or .usdz file (format told by content). Null with a posted error. */
	USD_API static UsdStageRefPtr Open(const std::string& FilePath, InitialLoadSet Load = LoadAll);
	USD_API static UsdStageRefPtr Open(const SdfLayerHandle& RootLayer, InitialLoadSet Load = LoadAll);
	USD_API ~UsdStage();

	USD_API SdfLayerHandle GetRootLayer() const;
	USD_API SdfLayerHandle GetSessionLayer() const;
	/** The root layer stack, strongest first (session layer not included). */
	USD_API SdfLayerHandleVector GetLayerStack(bool bIncludeSessionLayers = true) const;
	USD_API SdfLayerHandleVector GetUsedLayers() const;

	USD_API UsdPrim GetPseudoRoot() const;
	/** The prim the root layer names as default prim, or an invalid prim. */
	USD_API UsdPrim GetDefaultPrim() const;
	USD_API bool HasDefaultPrim() const;
	/** The prim at a path, instance proxies included; invalid when there is none. */
	USD_API UsdPrim GetPrimAtPath(const SdfPath& Path) const;
	USD_API UsdObject GetObjectAtPath(const SdfPath& Path) const;
	USD_API UsdAttribute GetAttributeAtPath(const SdfPath& Path) const;
	USD_API UsdRelationship GetRelationshipAtPath(const SdfPath& Path) const;

	/** Every prim under the pseudo-root that passes the default predicate. */
	USD_API UsdPrimRange Traverse() const;
	USD_API UsdPrimRange Traverse(const Usd_PrimFlagsPredicate& Predicate) const;
	USD_API UsdPrimRange TraverseAll() const;

	/** Stage metadata: the session layer's opinion, else the root layer's. */
	USD_API bool GetMetadata(const TfToken& Key, VtValue* OutValue) const;
	template <class T>
	bool GetMetadata(const TfToken& Key, T* OutValue) const
	{
		VtValue Value;
		if (!GetMetadata(Key, &Value) || !Value.IsHolding<T>())
		{
			return false;
		}
		*OutValue = Value.UncheckedGet<T>();
		return true;
	}
	USD_API bool HasAuthoredMetadata(const TfToken& Key) const;

	USD_API UsdEditTarget GetEditTarget() const;
	USD_API void SetEditTarget(const UsdEditTarget& Target);

	/** Opens a layer as the stage's own and composes it; for Open only. */
	USD_API UsdStage(std::shared_ptr<Usd_StageCore> InCore);
	const std::shared_ptr<Usd_StageCore>& Usd_GetCore() const { return Core; }

private:
	std::shared_ptr<Usd_StageCore> Core;
};

PXR_NAMESPACE_CLOSE_SCOPE
